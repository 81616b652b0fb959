// skype_standin.exe [--channel NAME]: behaves as the Skype client's desktop API
// does for telvane, scripted through the channel NAME.

#include "standin_channel.h"
#include "standin_window.h"

#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    try {
        auto channel = skype_standin::Channel::open(standins::channelArgument(commandLine, skype_standin::kDefaultChannel));
        if (!channel)
            return 2;
        skype_standin::StandinWindow window(*channel);
        if (!window.create(instance))
            return 3;
        channel->announce(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window.hwnd())));
        return window.run();
    } catch (...) {
        return 4;
    }
}
