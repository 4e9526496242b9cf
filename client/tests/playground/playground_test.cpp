// The offline playground on the real application, headless: entering and leaving the screen,
// the read-outs and the reset.
#include <gtest/gtest.h>

#include <array>

#include "cameras.hpp"
#include "client_app.hpp"
#include "engine/draw/assets.hpp"
#include "engine/draw/image.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "headless_client.hpp"
#include "movement/character.hpp"
#include "playground.hpp"
#include "session.hpp"

using namespace harrowfen_client;
using namespace harrowfen_client::playground;
using engine::window::CursorGrabMode;

namespace {

// A headless client that starts straight in the playground unless a test passes other arguments.
// The helpers read the world afresh on each call, so they show the state after the latest frame.
struct PlaygroundClient : harrowfen_test::HeadlessClient {
    explicit PlaygroundClient(const std::vector<std::string>& args = {"--playground"})
        : HeadlessClient(args) {}
    // Needs exactly one fogged entity, since the lookup is dereferenced directly. The test with
    // none or several fogs collects the densities itself for that reason.
    float fog() {
        return world()
            .get<engine::render::DistanceFog>(*world().single<engine::render::DistanceFog>())
            ->falloff.density;
    }
    CursorGrabMode grab() { return engine::window::primary_window(world())->cursor.grab_mode; }
    movement::Character& body() {
        return world().required_get<movement::Character>(*world().single<movement::Character>());
    }
    std::string text(PlaygroundText which) {
        for (auto [e, kind, text] : world().view<PlaygroundText, engine::ui::Text>()) {
            if (kind == which) {
                return text.value;
            }
        }
        return "<none>";
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            frame();
        }
    }
};

}  // namespace

TEST(Playground, EnteringBuildsTheCourseAndLeavingTakesItAllAway) {
    PlaygroundClient p;
    auto& w = p.world();
    EXPECT_EQ(engine::app::current_state<session::Screen>(w), session::Screen::Playground);
    EXPECT_FLOAT_EQ(p.fog(), 0.006f);
    EXPECT_EQ(p.grab(), CursorGrabMode::Locked);
    EXPECT_EQ(w.count<movement::Character>(), 1u);
    EXPECT_EQ(w.count<PlaygroundText>(), 2u);
    ASSERT_TRUE(w.has_resource<PlaygroundSpawn>());
    EXPECT_EQ(w.resource<PlaygroundSpawn>()->point, glm::vec3(90, 0, 96));
    // Taken while the course stands, as the mark against which leaving is measured below.
    const std::size_t with_course = w.entity_count();

    // Sixty frames give the body time to settle, so that both its height and the speed read-out
    // are at rest.
    p.run(60);
    EXPECT_NEAR(p.body().position.y, 0.0f, 0.021f) << "standing on the floor";
    EXPECT_EQ(p.text(PlaygroundText::Speed), "0.0 m/s");

    engine::app::request_state(w, session::Screen::Login);
    // One frame is enough for the requested screen change to happen, with the fog and the cursor
    // put back in that same frame.
    p.run(1);
    EXPECT_FLOAT_EQ(p.fog(), 0.032f);
    EXPECT_EQ(p.grab(), CursorGrabMode::None);
    EXPECT_EQ(w.count<movement::Character>(), 0u);
    EXPECT_EQ(w.count<PlaygroundText>(), 0u);
    // The spawn resource outlives the screen, so its presence does not tell whether the playground
    // is open. The body and the texts do go.
    EXPECT_TRUE(w.has_resource<PlaygroundSpawn>());
    // The comparison is strict, so the world must hold at least 81 entities fewer than with the
    // course.
    EXPECT_LT(w.entity_count(), with_course - 80);

    // Entering again builds it all from scratch.
    engine::app::request_state(w, session::Screen::Playground);
    p.run(2);
    EXPECT_EQ(w.count<movement::Character>(), 1u);
    EXPECT_FLOAT_EQ(p.fog(), 0.006f);
}

TEST(Playground, EnteringAndLeavingTwiceLeavesTheAssetStoresAsTheyWere) {
    PlaygroundClient p;
    auto& w = p.world();
    // Meshes, materials and images in that order, so index 0 below is the mesh count.
    const auto sizes = [&w] {
        return std::array<std::size_t, 3>{
            w.resource<engine::draw::Assets<engine::render::Mesh>>()->size(),
            w.resource<engine::draw::Assets<engine::render::StandardMaterial>>()->size(),
            w.resource<engine::draw::Assets<engine::draw::Image>>()->size()};
    };
    const auto go_to = [&p, &w](session::Screen screen) {
        engine::app::request_state(w, screen);
        p.run(2);
    };
    // The client starts inside the playground, so it has to leave once before the baseline is
    // taken. Otherwise the course's own assets would count as being there from the start.
    go_to(session::Screen::Login);
    const auto outside = sizes();
    for (int round = 1; round <= 2; ++round) {
        go_to(session::Screen::Playground);
        // Shows that entering really adds meshes. Without this the equality after leaving would
        // also hold for a playground that made none.
        EXPECT_GT(sizes()[0], outside[0] + 50) << "the course and the hands, round " << round;
        go_to(session::Screen::Login);
        // Both rounds are held against the same baseline, so assets left behind by either visit
        // would show.
        EXPECT_EQ(sizes(), outside) << "round " << round;
    }
}

// The course and the body do not hang on the fog: without exactly one fogged camera the
// playground is built all the same, and the fogs there are are left as they are.
TEST(Playground, WithNoneOrSeveralFogsTheCourseIsBuiltAndTheFogsLeftAlone) {
    using engine::render::DistanceFog;
    for (const int fogs : {0, 1, 3}) {
        // Starts outside the playground, so the fogs can be arranged before the screen is entered.
        PlaygroundClient p({"--name", "Ann"});
        auto& w = p.world();
        const auto camera = *w.single<cameras::MainCamera>();
        if (fogs == 0) {
            w.remove<DistanceFog>(camera);
        }
        // The main camera's fog counts as the first, so three fogs means two more entities here,
        // and for zero or one the loop does not run.
        for (int i = 1; i < fogs; ++i) {
            w.spawn_with(DistanceFog{.falloff = engine::render::FogExponentialSquared{0.5f}});
        }
        const auto densities = [&w] {
            std::vector<float> all;
            for (auto [e, fog] : w.view<DistanceFog>()) {
                all.push_back(fog.falloff.density);
            }
            return all;
        };
        const std::vector<float> before = densities();

        engine::app::request_state(w, session::Screen::Playground);
        p.run(2);
        EXPECT_EQ(w.count<movement::Character>(), 1u) << fogs << " fogs";
        EXPECT_EQ(w.count<PlaygroundText>(), 2u) << fogs << " fogs";
        // The playground's 0.006 is expected only when there is a single fog. With none the list
        // stays empty, and with three each density keeps its earlier value.
        EXPECT_EQ(densities(), fogs == 1 ? std::vector<float>{0.006f} : before) << fogs << " fogs";

        engine::app::request_state(w, session::Screen::Login);
        p.run(2);
        EXPECT_EQ(w.count<movement::Character>(), 0u) << fogs << " fogs";
        EXPECT_EQ(densities(), before) << fogs << " fogs";
    }
}

TEST(Playground, ReadOuts) {
    struct Case {
        DetailsInput input;
        std::string expected;
    };
    // The two cases cover the optional parts as well as the rounding: 10.24 shows as 10.2, 1.234
    // as 1.23 and -3.26 as -3.3, while a vertical speed of zero still carries a plus sign. The
    // mouse hint comes after a blank line and only with a free cursor.
    const std::vector<Case> cases = {
        {{.state_word = "idle",
          .top_speed = 0,
          .height = 0,
          .vertical_speed = 0,
          .tuning_status = "loaded a.toml"},
         "idle, standing\ntop 0.0 m/s (last 3 s)   height 0.00 m   vertical +0.0 m/s\nloaded "
         "a.toml"},
        {{.state_word = "slide",
          .crouched = true,
          .sprinting = true,
          .top_speed = 10.24f,
          .height = 1.234f,
          .vertical_speed = -3.26f,
          .tuning_status = "x",
          .cursor_free = true},
         "slide, crouched, sprinting\ntop 10.2 m/s (last 3 s)   height 1.23 m   vertical -3.3 "
         "m/s\nx\n\nClick to take "
         "the mouse"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(details_text(c.input), c.expected);
    }
    EXPECT_EQ(speed_text(7.04f), "7.0 m/s");
    // The help text is pinned by its size, so an edit that changes its length has to change this
    // number too.
    EXPECT_EQ(PLAYGROUND_HELP.size(), 406u);

    // The top speed holds for 3 s after a fast run, a sample exactly 3 s old included.
    PlaygroundClient p;
    p.run(10);
    p.body().position.y = 20.0f;  // in the air, where nothing slows the body
    p.body().velocity = {8, 0, 0};
    p.body().state = movement::Airborne{};
    p.run(1);
    // With the body stopped, a top speed of 8 can only come from the sample of the frame before.
    p.body().velocity = {0, 0, 0};
    // Escape frees the cursor, which brings up the mouse hint checked below.
    p.input(engine::window::KeyEvent{engine::window::Key::Escape, true});
    p.run(1);
    // Matching only "top 8." leaves room for a small change of speed within the frame.
    EXPECT_NE(p.text(PlaygroundText::Details).find("top 8."), std::string::npos)
        << p.text(PlaygroundText::Details);
    EXPECT_NE(p.text(PlaygroundText::Details).find("\n\nClick to take the mouse"),
              std::string::npos);
    // The frames must cover more than 3 s for the fast sample to drop out. At 60 frames a second,
    // 240 of them make 4 s.
    p.run(240);
    EXPECT_NE(p.text(PlaygroundText::Details).find("top 0.0"), std::string::npos)
        << p.text(PlaygroundText::Details);
}

TEST(Playground, ResetOnRAndAfterAFall) {
    PlaygroundClient p;
    p.run(5);
    auto& body = p.body();
    // Just 0.1 above the limit, so the frame must leave the body down there. The crouch, slide,
    // yaw and eye height set here stay in place for the real reset further down, which has to
    // clear some of them and keep the eye height from jumping.
    body.position = {10, -29.9f, 10};
    body.crouched = true;
    body.state = movement::Sliding{};
    body.yaw = 2.0f;
    body.eye_height = 1.0f;
    p.run(1);
    EXPECT_LT(p.body().position.y, -29.0f) << "above -30 nothing happens";

    p.body().position.y = -30.5f;
    p.run(1);
    // Reset at the spawn, then one frame of falling from there.
    EXPECT_NEAR(p.body().position.x, 90.0f, 1e-3f);
    EXPECT_NEAR(p.body().position.z, 96.0f, 1e-3f);
    // A body put back at height 0 may sink slightly in the same frame, so the check allows up to
    // 0.1 below the floor.
    EXPECT_GT(p.body().position.y, -0.1f);
    EXPECT_FALSE(p.body().crouched);
    EXPECT_EQ(p.body().yaw, 0.0f);
    EXPECT_LT(p.body().eye_height, 1.5f) << "the view settles from where it was";

    // Height 3 is far above the fall limit, so only the R key can explain the return to x = 90.
    p.body().position = {50, 3, 50};
    p.input(engine::window::KeyEvent{engine::window::Key::KeyR, true});
    p.run(1);
    EXPECT_NEAR(p.body().position.x, 90.0f, 1e-3f);
}
