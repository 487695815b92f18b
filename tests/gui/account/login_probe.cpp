// Signs in to a sign-in service and prints the account's channels, one per line:
//   login_probe --host http://127.0.0.1:PORT --user NAME < password-file
// The password is read from the first line of standard input so it never shows in a process list.
// Exits 0 when the sign-in and the channel list succeeded, 1 when either failed, 2 on bad usage.

#include "gui/account/service/LoginController.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string host;
    std::string user;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--host") == 0)
            host = argv[i + 1];
        else if (std::strcmp(argv[i], "--user") == 0)
            user = argv[i + 1];
    }
    if (host.empty() || user.empty()) {
        std::fprintf(stderr, "usage: login_probe --host URL --user NAME < password\n");
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);

    settings::ServiceEndpoints endpoints;
    endpoints.authHost1 = host;
    endpoints.serviceNamespace = settings::kDefaultServiceNamespace;
    endpoints.exceptionNamespace = settings::kDefaultExceptionNamespace;
    endpoints.operationNamespace = settings::kDefaultOperationNamespace;
    LoginController login(endpoints);
    if (!login.Login(user, password)) {
        std::printf("sign-in failed\n");
        return 1;
    }
    bool error = false;
    const std::vector<ChannelInfo> channels = login.GetChannelsList(user, password, error);
    if (error) {
        std::printf("channel list failed\n");
        return 1;
    }
    std::printf("%zu channels\n", channels.size());
    for (const ChannelInfo& c : channels)
        std::printf("%d\t%s\t%s\towner=%d\t%s\tpro=%d\n", c.id, c.shortName.c_str(), c.fullName.c_str(),
                    int(c.isOwner), c.role.c_str(), int(c.isPro));
    return 0;
}
