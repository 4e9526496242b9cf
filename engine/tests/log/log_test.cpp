/*
 * Checks that loggers are shared by target name: equal names give the same object, different names
 * separate ones.
 */
#include "engine/log/log.hpp"

#include <gtest/gtest.h>

TEST(Log, OneLoggerPerTarget) {
    auto a = engine::log::logger("harrowfen_client::net");
    auto b = engine::log::logger("harrowfen_client::net");
    auto c = engine::log::logger("harrowfen_client::movement::tuning");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(c->name(), "harrowfen_client::movement::tuning");
}
