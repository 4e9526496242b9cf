// Frame-time diagnostics: the numbers of the logged line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics.hpp"

using harrowfen_client::FrameTimeDiagnostics;

TEST(FrameTimeDiagnostics, LogsTheSmoothedValuesAndTheHistoryMeans) {
    struct Case {
        std::vector<double> frame_times_ms;
        std::string line;
    };
    const std::vector<Case> cases = {
        // Fixed notation: a general format would print 1e+02.
        {{10.0}, "fps 100.00 (avg 100.00)  frame_time 10.000 ms (avg 10.000 ms)  frame_count 1"},
        // Smoothed: 10 + 2/121 * (20 - 10) ms and 100 + 2/121 * (50 - 100) fps; the means are
        // over the frame times, so the mean rate is 1000 / 15 ms.
        {{10.0, 20.0},
         "fps 99.17 (avg 66.67)  frame_time 10.165 ms (avg 15.000 ms)  frame_count 2"},
    };
    for (const Case& c : cases) {
        FrameTimeDiagnostics d;
        for (double ms : c.frame_times_ms) {
            d.record(ms);
        }
        EXPECT_EQ(d.log_line(), c.line);
    }
}

TEST(FrameTimeDiagnostics, AveragesOnlyTheLast120Frames) {
    FrameTimeDiagnostics d;
    for (int i = 0; i < 200; ++i) {
        d.record(i < 80 ? 50.0 : 10.0);
    }
    EXPECT_EQ(d.frame_times_ms.size(), FrameTimeDiagnostics::history_length);
    EXPECT_NE(d.log_line().find("(avg 100.00)  frame_time"), std::string::npos) << d.log_line();
    EXPECT_NE(d.log_line().find("(avg 10.000 ms)  frame_count 200"), std::string::npos)
        << d.log_line();
}
