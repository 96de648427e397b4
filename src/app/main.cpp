#include "app/ArgumentCheck.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!dorvo::acceptsArguments(arguments)) {
        std::fwrite(dorvo::kRejectedArgumentsMessage.data(), 1, dorvo::kRejectedArgumentsMessage.size(), stderr);
        return dorvo::kRejectedArgumentsStatus;
    }
    std::puts("Dorvo: the settings core is built; the engine and the tray panel are not part of this build yet.");
    return 0;
}
