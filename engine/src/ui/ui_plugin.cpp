/*
 * Sets up the UI in an app: its resources first, then the input systems in PreUpdate, and layout
 * with the draw list in PostUpdate, after transforms have been propagated.
 */
#include "engine/ui/ui_plugin.hpp"

#include "engine/draw/assets.hpp"
#include "engine/draw/image.hpp"
#include "engine/draw/overlay.hpp"
#include "engine/scene/transform.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/widgets.hpp"
#include "glyph_atlas.hpp"
#include "layout_cache.hpp"

namespace engine::ui {

void UiToolkitPlugin::build(app::App& app) const {
    ecs::World& w = app.world();
    // A Font put in the world before this plugin is built is kept.
    if (!w.has_resource<Font>()) {
        w.insert_resource(Font::default_font());
    }
    // update_layout demands UiStack and LayoutCache on each run, even without a window or nodes,
    // so they have to exist before the first PostUpdate.
    w.init_resource<InputFocus>();
    w.init_resource<UiStack>();
    w.init_resource<detail::GlyphAtlas>();
    w.init_resource<detail::LayoutCache>();
    w.init_resource<draw::Assets<draw::Image>>();
    w.init_resource<draw::OverlayDrawList>();
    app.add_systems(app::Stage::PreUpdate,
                    app::group(app::system(update_pointer, "ui::update_pointer"),
                               app::system(scroll_on_wheel, "ui::scroll_on_wheel"),
                               app::system(navigate_focus, "ui::navigate_focus"),
                               app::system(edit_focused_input, "ui::edit_focused_input"))
                        .in_set(UiSet::Input));
    // Layout follows the propagation set wherever TransformPlugin configures it, before or after
    // this plugin.
    app.add_systems(
        app::Stage::PostUpdate,
        app::chain(app::set(scene::SceneSet::PropagateTransforms), app::set(UiSet::Layout)));
    // Joining UiSet::Layout places both systems after the propagation set chained above.
    app.add_systems(app::Stage::PostUpdate,
                    app::group(app::system(update_layout, "ui::update_layout"),
                               app::system(build_draw_list, "ui::build_draw_list"))
                        .in_set(UiSet::Layout));
}

}  // namespace engine::ui
