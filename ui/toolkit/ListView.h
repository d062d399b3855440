// A list of rows under titled columns: texts only, at most one row
// selected. For lists whose entries have more than a name (a card with its
// size, a rescued file with its kind).
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/Controls.h"

namespace tamberlin::ui {

struct ListColumn {
    std::string title;
    int width = 100; // designed pixels
};

class ListView : public Control {
public:
    using Row = std::vector<std::string>; // one text per column

    ListView(Container& parent, std::string name, std::vector<ListColumn> columns);

    const std::vector<ListColumn>& Columns() const { return columns_; }
    // Replaces the rows, with row selected (-1: none); raises no change.
    void SetRows(std::vector<Row> rows, int selected = -1);
    const std::vector<Row>& Rows() const { return rows_; }
    int Count() const { return static_cast<int>(rows_.size()); }
    int ItemIndex() const { return selected_; }

    // As the user selecting a row (-1: none); raises change when it is
    // another one.
    void Select(int index);

    Handler OnChange;

private:
    void NativeSelect(int index) override;
    std::vector<ListColumn> columns_;
    std::vector<Row> rows_;
    int selected_ = -1;
};

} // namespace tamberlin::ui
