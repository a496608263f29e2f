// The link proxy on one side of the network-namespace test: a loopback
// Dropbox of its own, a proxy on any free port serving "Films/Heat.mkv";
// prints "port <port> key <key>", then serves until its input ends.
#include <iostream>
#include <string>

#include "Dropbox/DropboxLinkProxy.hpp"
#include "Platform/Clock.hpp"
#include "support/FakeService.hpp"

int main() {
    using namespace orlen;
    test::FakeService dropbox;
    dropbox.route("/2/files/get_temporary_link", test::FakeReply::json(R"({"link":"https://dl.example/heat"})"));
    DropboxSession session{std::make_shared<HttpClient>(), *ServiceBase::parse(dropbox.origin())};
    DropboxLinkProxy proxy([session] { return DropboxAPI([] { return std::optional<std::string>("t"); }, session, 5); },
                           Clock::system());
    proxy.setAllowed({"Films/Heat.mkv"});
    proxy.start(0);
    std::cout << "port " << proxy.port() << " key " << proxy.key() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
