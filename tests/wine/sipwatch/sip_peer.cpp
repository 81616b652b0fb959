#include "sip_peer.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace wine_tests {

namespace {

std::string environment(const char* name)
{
    char value[1024] = {};
    const DWORD n = ::GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// Single quotes for sh: the text as one word.
std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string windowsPath(const std::string& unixPath)
{
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}

} // namespace

std::optional<SipPeer> SipPeer::fromEnvironment(std::string* reason)
{
    SipPeer peer;
    peer.namespace_ = environment("TELVANE_SIP_PEER_NS");
    peer.target_ = environment("TELVANE_SIP_TARGET");
    peer.peer_ = environment("TELVANE_SIP_PEER_ADDR");
    peer.scenarios_ = environment("TELVANE_SIP_SCENARIOS");
    if (peer.namespace_.empty() || peer.target_.empty() || peer.peer_.empty() || peer.scenarios_.empty()) {
        if (reason)
            *reason = "not inside the SIP namespaces that scripts/lib/sip-netns.sh makes (they need root)";
        return std::nullopt;
    }
    return peer;
}

int SipPeer::run(const std::string& command, unsigned timeoutMs)
{
    const std::string base =
        "/tmp/telvane-sip-peer-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++runs_);
    const std::string done = base + ".done";
    ::DeleteFileA(windowsPath(done).c_str());
    {
        // Wine splits a Linux program's command line by Windows rules, so the
        // shell gets its commands from a file rather than from -c.
        std::ofstream script(windowsPath(base + ".sh"), std::ios::binary | std::ios::trunc);
        script << "ip netns exec " << quoted(namespace_) << " timeout " << timeoutMs / 1000 + 1 << " /bin/bash -c "
               << quoted(command) << " >/dev/null 2>&1\n"
               << "echo $? > " << quoted(done + ".tmp") << "\n"
               << "mv " << quoted(done + ".tmp") << " " << quoted(done) << "\n"
               << "rm -f " << quoted(base + ".sh") << "\n";
        if (!script)
            return -1;
    }
    std::string line = "/bin/sh " + base + ".sh";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    if (pi.hProcess)
        ::CloseHandle(pi.hProcess);
    if (pi.hThread)
        ::CloseHandle(pi.hThread);

    // timeout bounds the program; the status lands in the file once it ended.
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs + 5000;
    while (::GetTickCount64() < deadline) {
        std::ifstream in(windowsPath(done));
        int status = -1;
        if (in >> status) {
            in.close();
            ::DeleteFileA(windowsPath(done).c_str());
            return status;
        }
        ::Sleep(5);
    }
    return -1;
}

bool SipPeer::scenario(const std::string& file, int pauseMs, int calls, const std::string& extra, unsigned timeoutMs)
{
    std::ostringstream c;
    c << "cd /tmp && TZ=UTC sipp -sf " << quoted(scenarios_ + "/" + file) << " -m " << calls << " -d " << pauseMs
      << " -nr -i " << peer_ << " -p 5060 " << extra << " " << target_ << ":5060";
    // SIPp ends with 1 when calls got no answer, which is all it gets here.
    const int status = run(c.str(), timeoutMs);
    return status == 0 || status == 1;
}

bool SipPeer::bash(const std::string& command, unsigned timeoutMs) { return run(command, timeoutMs) == 0; }

bool SipPeer::datagram(const std::string& bytes)
{
    std::string escaped;
    char octal[8];
    for (unsigned char b : bytes) {
        std::snprintf(octal, sizeof octal, "\\%03o", b);
        escaped += octal;
    }
    // cat writes the file with one write, so the bytes leave as one datagram
    // whatever they hold (printf would flush at every line feed).
    const std::string file = "/tmp/telvane-sip-datagram-" + std::to_string(::GetCurrentProcessId());
    const int status = run("printf " + quoted(escaped) + " > " + file + " && cat " + file + " > /dev/udp/" + target_ +
                               "/5060; s=$?; rm -f " + file + "; exit $s",
                           30000);
    return status == 0;
}

} // namespace wine_tests
