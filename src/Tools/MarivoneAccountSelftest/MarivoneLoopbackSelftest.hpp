#pragma once
// The self-tests of the sign-in's loopback return: the return rules and the
// preflight's on made-up input (no network), and a real listener in this
// process fetched through the HTTP client.
#include <string>
#include <vector>

namespace orlen {
class HttpClient;
}

namespace marivone {

// The return rules and the preflight's, checked on made-up input; the
// failure lines, none when every check passed.
std::vector<std::string> loopbackReturnSelftest();
// A real listener in this process, on a thread and a current-server slot of
// its own (so a sign-in that waits is left alone), fetched twice through
// `http`: another sign-in's state must get 400, this one's 200 with its code
// handed over once. Waits at most `timeout` for each step.
std::vector<std::string> loopbackLiveSelftest(orlen::HttpClient& http, double timeout);

}  // namespace marivone
