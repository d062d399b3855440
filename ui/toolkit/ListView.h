// A list of rows under titled columns, at most one row selected. For lists
// whose entries have more than a name (a card with its size, a rescued file
// with its kind). Rows may have a picture before their first text, asked
// for only as a row is drawn: a list of a thousand photos decodes the few
// on the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Picture.h"

namespace tamberlin::ui {

// What a row shows before its first text: a picture, or else a text in
// the picture's place ("No preview"; empty while it is being read).
struct RowPicture {
    const Image* image = nullptr;
    std::string text;
};

struct ListColumn {
    std::string title;
    int width = 100; // designed pixels
};

class ListView : public Control {
public:
    using Row = std::vector<std::string>; // one text per column

    ListView(Container& parent, std::string name, std::vector<ListColumn> columns);

    // Replaces the rows, with row selected (-1: none); raises no change.
    void SetRows(std::vector<Row> rows, int selected = -1);
    const std::vector<Row>& Rows() const { return rows_; }
    int Count() const { return static_cast<int>(rows_.size()); }
    int ItemIndex() const { return selected_; }

    // As the user selecting a row (-1: none); raises change when it is
    // another one.
    void Select(int index);

    // Rows get a picture of size in front, given by source when a row is
    // drawn; a picture given later is drawn by Redraw.
    using PictureSource = std::function<RowPicture(int row)>;
    void SetPictures(Size size, PictureSource source);
    void Redraw(int row);
    // What the row's picture place shows now.
    RowPicture PictureOf(int row) const;
    // The rows on the screen: the first, and how many from it.
    std::pair<int, int> VisibleRows() const;

    // As the user double-clicking a row, or pressing Enter on it.
    void Activate(int index);

    Handler OnChange;
    Handler OnActivate; // the selected row was double-clicked, or Enter pressed

private:
    void NativeSelect(int index) override;
    void NativeActivate(int index) override;
    PictureSource pictures_;
    std::vector<ListColumn> columns_;
    std::vector<Row> rows_;
    int selected_ = -1;
};

} // namespace tamberlin::ui
