#pragma once
// A scrolling list of equal rows for the lobby's list screens: a top-anchored box that shows
// `rows_visible` rows and scrolls (drag, wheel) through as many as are added to its content.
// The screens keep a pool of row views there and add rows as longer lists arrive; each row is
// laid out by the list (its own x stays). Main thread only.
#include <string>

#include "ui/view_builder.h"

namespace korvani::ui {

struct RowListLayout {
    float width = 920;
    float row_height = 100;  // each row's own height
    float gap = 10;          // between two rows
    float first_row_y = 0;   // the first row's centre, from the parent's top edge (negative)
    int rows_visible = 8;
};

// The list (its content is list->content) under `parent`, its box fitting the rows it shows.
engine::ScrollList* MakeRowList(const std::string& name, engine::GameObject* parent,
                                const RowListLayout& layout);
// One row view appended to the list's content, `layout.row_height` tall and `width` wide.
engine::GameObject* AddListRow(engine::ScrollList* list, const std::string& name, float width);

}  // namespace korvani::ui
