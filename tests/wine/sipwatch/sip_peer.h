#pragma once
// The SIP caller for Wine tests, the run command and the benchmark: SIPp in
// the peer network namespace that scripts/lib/sip-netns.sh made, sending to
// telvane's address. Linux programs are started through Wine's CreateProcess;
// their end is seen through a file they write, since Wine gives no handle.

#include <optional>
#include <string>

namespace wine_tests {

class SipPeer {
public:
    // From the environment the namespace script exported; nothing (and the
    // reason) when the program does not run inside such a namespace.
    static std::optional<SipPeer> fromEnvironment(std::string* reason);

    const std::string& target() const { return target_; }

    // Runs a scenario of tests/sip/ (pause: SIPp's -d, calls: -m, rate as
    // SIPp's -r/-rp); true once SIPp ended by itself with success or with
    // calls that merely got no answer. extra: further SIPp arguments.
    bool scenario(const std::string& file, int pauseMs, int calls = 1, const std::string& extra = {},
                  unsigned timeoutMs = 30000);
    // A bash command line in the peer namespace; true when it exited with 0.
    bool bash(const std::string& command, unsigned timeoutMs = 30000);
    // One UDP datagram of these bytes to telvane's port 5060.
    bool datagram(const std::string& bytes);

private:
    int run(const std::string& command, unsigned timeoutMs);

    std::string namespace_, target_, peer_, scenarios_;
    int runs_ = 0;
};

} // namespace wine_tests
