// moxly-planted-model: writes the planted bigram model folder and prints the planted pairs.
#include "PlantedModel.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: moxly-planted-model <folder> [--list]\n");
        return 2;
    }
    try {
        const auto planted = moxly::plantedmodel::writePlantedModel(argv[1]);
        std::fprintf(stderr, "wrote %s: %lld token ids, width %lld, %zu planted successors\n", argv[1],
                     static_cast<long long>(planted.vocab), static_cast<long long>(planted.width),
                     planted.successor.size());
        if (argc > 2 && std::strcmp(argv[2], "--list") == 0)
            for (const auto& [from, to] : planted.successor)
                std::printf("%-14s -> %s\n", ("\"" + from + "\"").c_str(), ("\"" + to + "\"").c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moxly-planted-model: %s\n", e.what());
        return 1;
    }
}
