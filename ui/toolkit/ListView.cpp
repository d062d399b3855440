/*
 * Keeps a list's rows and selected index on the toolkit side and mirrors them to the platform list
 * through the backend. SetRows replaces both without raising OnChange. Select and Activate update
 * the platform first, then take the same NativeSelect and NativeActivate path as the user's input,
 * so OnChange runs only when the selected index really changes. Pictures are fetched only when a
 * row is drawn: the backend asks Notify::PictureOf, which calls the view's source, and Redraw has
 * a row drawn again once its picture is ready.
 */
#include "ui/toolkit/ListView.h"

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Backend.h"

namespace tamberlin::ui {

ListView::ListView(Container& parent, std::string name, std::vector<ListColumn> columns)
    : Control(&parent, std::move(name)), columns_(std::move(columns))
{
    Attach(backend::CreateControl(backend::Kind::ListView, parent.Native(), *this));
    backend::SetColumns(Native(), columns_);
}

void ListView::SetRows(std::vector<Row> rows, int selected)
{
    rows_ = std::move(rows);
    // An index outside the rows means none: selected 5 with three rows stores -1.
    selected_ = selected >= 0 && selected < Count() ? selected : -1;
    backend::SetRows(Native(), rows_, selected_);
}

void ListView::Select(int index)
{
    // The platform gets -1 for an index outside the rows; NativeSelect clamps the same way and
    // compares with selected_, so choosing the current row again raises nothing.
    backend::SelectLine(Native(), index >= 0 && index < Count() ? index : -1);
    NativeSelect(index);
}

void ListView::SetPictures(Size size, PictureSource source)
{
    pictures_ = std::move(source);
    backend::SetRowPictureSize(Native(), size);
}

void ListView::Redraw(int row)
{
    if (row >= 0 && row < Count()) {
        backend::RedrawRow(Native(), row);
    }
}

RowPicture ListView::PictureOf(int row) const
{
    // With no source, or a row outside the list, the place shows nothing: no image and an empty
    // text.
    return pictures_ && row >= 0 && row < Count() ? pictures_(row) : RowPicture{};
}

std::pair<int, int> ListView::VisibleRows() const { return backend::VisibleRows(Native()); }

void ListView::Activate(int index)
{
    // Selecting first lets an OnActivate handler read the activated row from ItemIndex.
    Select(index);
    NativeActivate(index);
}

void ListView::NativeActivate(int index)
{
    if (index >= 0 && index < Count()) {
        CallHandler(OnActivate);
    }
}

void ListView::NativeSelect(int index)
{
    const int now = index >= 0 && index < Count() ? index : -1;
    if (now == selected_) {
        return;
    }
    selected_ = now;
    CallHandler(OnChange);
}

RowPicture backend::Notify::PictureOf(Control& listView, int row)
{
    // A control that is not a ListView gets an empty picture.
    const auto* view = dynamic_cast<const ListView*>(&listView);
    return view != nullptr ? view->PictureOf(row) : RowPicture{};
}

} // namespace tamberlin::ui
