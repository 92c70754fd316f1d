/*
 * Hands platform::runMain a factory for PimkoApp and returns its result as the exit code.
 */
#include "pimko/PimkoApp.h"
#include "platform/Runner.h"

int main(int argc, char** argv) {
    return platform::runMain(argc, argv, [] { return std::make_unique<pimko::PimkoApp>(); });
}
