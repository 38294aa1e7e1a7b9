/*
 * Builds a scroll box sized to whole rows and appends rows to its content.
 */
#include "ui/row_list.h"

#include "engine/object.h"

namespace korvani::ui {

engine::ScrollList* MakeRowList(const std::string& name, engine::GameObject* parent,
                                const RowListLayout& layout) {
    // Counts below one become one; zero rows would give a negative height.
    const int rows = layout.rows_visible > 0 ? layout.rows_visible : 1;
    // Eight rows of 100 with gaps of 10 need 800 + 70 = 870.
    const float height =
        layout.row_height * static_cast<float>(rows) + layout.gap * static_cast<float>(rows - 1);
    // The given y is a row's centre, so the box starts half a row higher: -300 gives -250.
    const float top = layout.first_row_y + layout.row_height / 2;
    engine::GameObject* box = MakeUiObject(
        name, parent, Layout{{layout.width, height}, {0, top - height / 2}, {0.5f, 1}});
    auto* list = box->AddComponent<engine::ScrollList>();
    list->content = MakeUiObject("Content", box, Layout{.stretch = true});
    list->item_height = layout.row_height;
    list->spacing = layout.gap;
    return list;
}

engine::GameObject* AddListRow(engine::ScrollList* list, const std::string& name, float width) {
    engine::GameObject* row =
        MakeUiObject(name, list->content, Layout{{width, list->item_height}, {0, 0}});
    // The row was created at y 0; this moves it to its place.
    list->Layout();
    return row;
}

}  // namespace korvani::ui
