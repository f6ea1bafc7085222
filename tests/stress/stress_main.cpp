// The stress program prints its seed first and its figures last, after GoogleTest's summary.
#include <gtest/gtest.h>

#include <cstdio>

#include "stress/stress_config.h"
#include "stress/stress_figures.h"

namespace {

using namespace win32_reg::test::stress;

class FiguresPrinter : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest&) override {
        if (!Figures().empty()) {
            std::printf("%s\n", Figures().c_str());
            std::fflush(stdout);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::printf("stress: seed %llu\n", static_cast<unsigned long long>(RunSeed()));
    std::fflush(stdout);
    // Listeners hear the end of the program in the reverse of their order: behind the default
    // printer's summary comes the figures line.
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new FiguresPrinter);
    if (printer != nullptr) {
        listeners.Append(printer);
    }
    return RUN_ALL_TESTS();
}
