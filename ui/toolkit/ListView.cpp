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
    selected_ = selected >= 0 && selected < Count() ? selected : -1;
    backend::SetRows(Native(), rows_, selected_);
}

void ListView::Select(int index)
{
    backend::SelectLine(Native(), index >= 0 && index < Count() ? index : -1);
    NativeSelect(index);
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

} // namespace tamberlin::ui
