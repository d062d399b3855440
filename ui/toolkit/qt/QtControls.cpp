// The controls on Qt widgets.
#include <algorithm>

#include <QComboBox>
#include <QFileIconProvider>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

#include "ui/toolkit/BackendTesting.h"
#include "ui/toolkit/FileControls.h"
#include "ui/toolkit/ListView.h"
#include "ui/toolkit/Picture.h"
#include "ui/toolkit/qt/QtBackend.h"

namespace tamberlin::ui::qt {

using backend::Kind;
using backend::Notify;
using backend::Widget;

// Starts from the platform's general font so the family follows the desktop, then sets the height
// in pixels rather than points and the weight from the toolkit font. SetFont, TextWidth,
// ElideMiddle and the window constructors all build their fonts here, so measured text matches
// drawn text.
QFont DesignFont(const Font& font)
{
    QFont design = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    design.setStyleHint(QFont::SansSerif);
    design.setPixelSize(font.pixelHeight);
    design.setBold(font.bold);
    return design;
}

namespace {

// Each level of depth moves a line's left edge 10 pixels right, so a line at depth 3 starts 30
// pixels in.
constexpr int kIndentStep = 10;
// Item data role that holds a line's depth. SetLines writes it and Placed reads it; starting after
// Qt::UserRole keeps it apart from the roles Qt uses itself.
constexpr int kIndentRole = Qt::UserRole + 1;

// Lines are indented by their depth when drawn, so that the text is the
// name alone and typing its first letters finds it.
// A line too long for the list is shortened to its width, never scrolled to.
class LineDelegate final : public QStyledItemDelegate {
public:
    // The delegate is parented to the list, so Qt deletes it together with the list.
    explicit LineDelegate(QListWidget* view) : QStyledItemDelegate(view), view_(view) {}

    // Background, icon and text are all drawn in the rectangle that Placed moves and clips, so the
    // whole line starts after its indent.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, Placed(option, index), index);
    }

    // The text as paint draws it.
    QString Shown(const QModelIndex& index) const
    {
        // Rebuilds the option that paint would receive: the line's rectangle in the view, then the
        // same indent and clipping, then the item's own text and font.
        QStyleOptionViewItem option;
        option.initFrom(view_);
        option.rect = view_->visualRect(index);
        option = Placed(option, index);
        initStyleOption(&option, index);
        const QStyle* style = view_->style();
        // Taken off both sides of the text rectangle so the width used for eliding matches the
        // room the text gets when it is drawn. With a focus margin of 2, a 120-pixel text
        // rectangle elides to 114 pixels.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view_);
        return option.fontMetrics.elidedText(option.text, option.textElideMode, text.width() - 2 * margin);
    }

private:
    // Moves the left edge right by depth times kIndentStep and caps the right edge at the
    // viewport's last pixel. A long line therefore ends at the visible edge and is elided there.
    // Example: depth 2, rectangle 0..399, viewport 300 wide gives 20..299.
    QStyleOptionViewItem Placed(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem placed = option;
        placed.rect.adjust(index.data(kIndentRole).toInt() * kIndentStep, 0, 0, 0);
        placed.rect.setRight(std::min(placed.rect.right(), view_->viewport()->width() - 1));
        return placed;
    }

    QListWidget* view_;
};

// Single-column list that reports selection and activation to its owner by row number.
class List final : public QListWidget {
public:
    List(QWidget* parent, Control& owner) : QListWidget(parent), owner_(owner)
    {
        // With single selection, the first selected item in the selection handler is the only one.
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Every line has the height SetLines gives it, so Qt can skip measuring each line.
        setUniformItemSizes(true);
        // Horizontal scrolling is off to match the delegate, which clips long lines to the
        // viewport and elides them.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // ShownLine casts this list's delegate back to LineDelegate, so the list must keep this
        // delegate.
        setItemDelegate(new LineDelegate(this));
        connect(this, &QListWidget::itemSelectionChanged, this, [this] {
            const auto selected = selectedItems();
            // Reports -1 when the selection is emptied. SetLines and SelectLine block signals, so
            // only changes the user makes arrive here.
            Notify::Select(owner_, selected.isEmpty() ? -1 : row(selected.first()));
        });
        // A double-click, or Enter on the current line.
        connect(this, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { Notify::Activate(owner_, row(item)); });
    }

protected:
    // The test on the first item's flags lets a notice line at the top, which is enabled but not
    // selectable, fall through to Qt's usual arrow handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        // With nothing selected, the first arrow key selects the first line
        // instead of only moving an invisible cursor onto it.
        if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && selectedItems().isEmpty() && count() > 0 &&
            (item(0)->flags() & Qt::ItemIsSelectable)) {
            // In single-selection mode this also selects row 0, which emits itemSelectionChanged,
            // so the owner hears Select(0).
            setCurrentRow(0);
            return;
        }
        QListWidget::keyPressEvent(event);
    }

private:
    // Held as a reference, so the owning control has to outlive this widget.
    Control& owner_;
};

// Wraps the image's own memory without copying it. Each pixel is 32 bits and each row is width
// times 4 bytes, with no padding. The result is only usable while the image's pixel buffer lives
// unchanged, so callers draw it at once.
QImage AsQImage(const Image& image)
{
    return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                  QImage::Format_ARGB32_Premultiplied);
}

// A picture centred in place, fitted into it; or, without one, its text.
void DrawPicture(QPainter* painter, const QRect& place, const Image* image, const QString& text,
                 const QPalette& palette, bool enabled)
{
    // A missing image, or one with zero width or height, falls through to drawing the text.
    if (image != nullptr && image->width > 0 && image->height > 0) {
        const Size fitted = FittedSize({image->width, image->height}, {place.width(), place.height()});
        // Centres the fitted size in the place. For a 100x80 place and a fitted size of 100x50,
        // the picture is drawn 15 pixels below the top.
        const QRect target(place.left() + (place.width() - fitted.width) / 2,
                           place.top() + (place.height() - fitted.height) / 2, fitted.width, fitted.height);
        // The image is scaled to the target, so smooth sampling is turned on for the scaling.
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, AsQImage(*image));
        return;
    }
    // The pen change is saved and restored so it does not leak into the caller's later painting,
    // such as the row text PictureDelegate draws next.
    painter->save();
    // Uses the placeholder colour, from the disabled colour group when the control is disabled.
    painter->setPen(palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::PlaceholderText));
    painter->drawText(place, Qt::AlignCenter | Qt::TextWordWrap, text);
    painter->restore();
}

class RowList;

// The first column of a list with pictures: the picture, then the text.
class PictureDelegate final : public QStyledItemDelegate {
public:
    // owner_ is asked for each row's picture every time the row is painted.
    PictureDelegate(QTreeWidget* view, Control& owner) : QStyledItemDelegate(view), owner_(owner) {}
    // Size of the picture slot in the first column. An empty size means rows are drawn as plain
    // text. RowList::SetPictureSize sets it.
    QSize picture;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Columns other than the first, or any column when no picture size is set, are drawn the
        // default way.
        if (picture.isEmpty() || index.column() != 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem whole = option;
        initStyleOption(&whole, index);
        const QWidget* view = option.widget;
        // The item's background and selection panel are drawn across the whole cell first, so the
        // picture sits on top of the selection highlight.
        view->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &whole, painter, view);
        // The picture is kMargin pixels in from the left and centred vertically. A 40-pixel row
        // with a 32-pixel picture puts it 4 pixels below the row's top.
        const QRect place(option.rect.left() + kMargin,
                          option.rect.top() + (option.rect.height() - picture.height()) / 2, picture.width(),
                          picture.height());
        // The picture is fetched at paint time, so one that arrives later appears when RedrawRow
        // repaints the row.
        const RowPicture shown = Notify::PictureOf(owner_, index.row());
        DrawPicture(painter, place, shown.image, Shown(shown.text), option.palette,
                    (option.state & QStyle::State_Enabled) != 0);
        QStyleOptionViewItem rest = option;
        // The text starts after the picture and a margin. With the row at x=0 and a 32-pixel
        // picture, the picture spans 3..34 and the text starts at 38.
        rest.rect.setLeft(place.right() + 1 + kMargin);
        QStyledItemDelegate::paint(painter, rest, index);
    }

    // With a picture set, every column is at least the picture's height plus both margins tall,
    // and the first column is wider by the picture's width plus both margins. A text hint 18
    // pixels high with a 48-pixel picture gives 54.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (!picture.isEmpty()) {
            size.setHeight(std::max(size.height(), picture.height() + 2 * kMargin));
            if (index.column() == 0) {
                size.setWidth(size.width() + picture.width() + 2 * kMargin);
            }
        }
        return size;
    }

private:
    static constexpr int kMargin = 3;
    Control& owner_;
};

// Multi-column flat list built on QTreeWidget. Rows are top-level items, and they are identified
// by their top-level index.
class RowList final : public QTreeWidget {
public:
    RowList(QWidget* parent, Control& owner) : QTreeWidget(parent), delegate_(new PictureDelegate(this, owner))
    {
        // Rows never have children, so no expand markers are drawn.
        setRootIsDecorated(false);
        // All rows share the one height the delegate's sizeHint gives, which depends on the
        // picture size.
        setUniformRowHeights(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setTextElideMode(Qt::ElideMiddle);
        setItemDelegate(delegate_);
        // The last column stretches so the columns always fill the view's width.
        header()->setStretchLastSection(true);
        connect(this, &QTreeWidget::itemSelectionChanged, this, [this, &owner] {
            const auto selected = selectedItems();
            // Reports -1 when the selection is emptied. Programmatic changes are silenced by the
            // signal blockers in SetRows and SelectLine.
            Notify::Select(owner, selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first()));
        });
        // A double-click.
        connect(this, &QTreeWidget::itemDoubleClicked, this,
                [this, &owner](QTreeWidgetItem* item) { Notify::Activate(owner, indexOfTopLevelItem(item)); });
    }

    // Sets the picture slot size, then has the view lay its items out again. Without the relayout,
    // rows would keep the height and width measured for the old size.
    void SetPictureSize(QSize size)
    {
        delegate_->picture = size;
        scheduleDelayedItemsLayout();
    }

protected:
    // Enter is the window's: it presses the default button, where a list
    // of a dialog would otherwise open its row and leave the user in the
    // dialog. A double-click opens a row.
    void keyPressEvent(QKeyEvent* event) override
    {
        // Only unmodified Enter is ignored. An ignored key goes on to the parent widgets, so a
        // Dialog receives it and notifies its form. Enter with a modifier still reaches the tree
        // widget.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            event->ignore();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

private:
    // The view is the delegate's parent, so the view deletes it.
    PictureDelegate* delegate_;
};

// A picture in a sunken box, or a text in its place.
class PictureBox final : public QFrame {
public:
    // Frame holding a picture, or text when there is no picture. Neither is drawn with any layout
    // of its own.
    explicit PictureBox(QWidget* parent) : QFrame(parent)
    {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }
    // Not owned. The image must stay alive while it is set here. SetPicture replaces it and
    // repaints.
    const Image* image = nullptr;
    // Text drawn when there is no image, or when the image has zero size.
    QString text;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The frame is painted first. The content is then drawn 2 pixels inside the frame's
        // contents rectangle.
        QFrame::paintEvent(event);
        QPainter painter(this);
        DrawPicture(&painter, contentsRect().adjusted(2, 2, -2, -2), image, text, palette(), isEnabled());
    }
};

class DriveList final : public QComboBox {
public:
    DriveList(QWidget* parent, Control& owner) : QComboBox(parent), owner_(owner)
    {
        // Qt emits activated only when the user chooses an entry, not when setCurrentIndex is
        // called, so programmatic selection never notifies the owner.
        connect(this, &QComboBox::activated, this, [this](int index) { Notify::Choose(owner_, index); });
    }

protected:
    // The owner is told before the list opens, so it can refill the drives with SetDrives and the
    // popup shows the new entries.
    void showPopup() override
    {
        Notify::PopupOpening(owner_);
        QComboBox::showPopup();
    }

private:
    Control& owner_;
};

// Enter presses the button with the focus, as Space does, before the
// window's OK can take it.
class PushButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // click() emits clicked, which notifies the owner through MakeButton's connection. Accepting
    // the event keeps Enter from going on to the dialog, where it would notify the form instead.
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

QPushButton* MakeButton(QWidget* parent, Control& owner, Kind kind)
{
    auto* button = new PushButton(parent);
    // Buttons do not become the default merely by taking focus. Only the OK button is marked as
    // the default.
    button->setAutoDefault(false);
    if (kind == Kind::OKButton) {
        button->setIcon(button->style()->standardIcon(QStyle::SP_DialogOkButton));
        button->setDefault(true);
    } else if (kind == Kind::CancelButton) {
        button->setIcon(button->style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
    // The button is the connection's context, so the connection ends when the button is deleted.
    QObject::connect(button, &QPushButton::clicked, button, [&owner] { Notify::Click(owner); });
    return button;
}

// Maps each kind to its Qt widget. A kind not listed here gets a plain QWidget.
QWidget* MakeWidget(Kind kind, QWidget* parent, Control& owner)
{
    switch (kind) {
    case Kind::Panel: {
        auto* panel = new QFrame(parent);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(1);
        panel->setAutoFillBackground(true);
        return panel;
    }
    case Kind::Bevel: {
        auto* bevel = new QFrame(parent);
        bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bevel->setLineWidth(1);
        // Mouse events pass through the bevel to whatever lies beneath it.
        bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
        return bevel;
    }
    case Kind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        // A range of 0..100 means SetProgress takes a percentage.
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    case Kind::StaticText:
    case Kind::CentredText: {
        auto* text = new QLabel(parent);
        text->setAlignment((kind == Kind::CentredText ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        // Plain text, so label text is never read as rich text.
        text->setTextFormat(Qt::PlainText);
        return text;
    }
    case Kind::Button:
    case Kind::OKButton:
    case Kind::CancelButton:
        return MakeButton(parent, owner, kind);
    case Kind::DriveCombo:
        return new DriveList(parent, owner);
    case Kind::DirectoryList:
        // Directory and file lists are both List. Only the file list elides in the middle.
        return new List(parent, owner);
    case Kind::ListView:
        return new RowList(parent, owner);
    case Kind::Picture:
        return new PictureBox(parent);
    case Kind::FileList: {
        auto* list = new List(parent, owner);
        // Two long names that share their start are told apart by their end.
        list->setTextElideMode(Qt::ElideMiddle);
        return list;
    }
    }
    return new QWidget(parent);
}

// Open and closed folders get the style's folder icons. Every other kind of line gets no icon.
QIcon LineIcon(const QStyle* style, ListLine::Kind kind)
{
    switch (kind) {
    case ListLine::Kind::OpenFolder:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    case ListLine::Kind::Folder:
        return style->standardIcon(QStyle::SP_DirClosedIcon);
    default:
        return {};
    }
}

// Returns null for a null widget or one of another class. qobject_cast also matches subclasses, so
// As<QListWidget> finds List, As<QPushButton> finds PushButton and As<QTreeWidget> finds RowList.
template <typename T> T* As(Widget* widget) { return widget ? qobject_cast<T*>(widget->widget.data()) : nullptr; }

} // namespace

} // namespace tamberlin::ui::qt

namespace tamberlin::ui::backend {

using namespace qt;

Widget* CreateControl(Kind kind, Widget* parent, Control& owner)
{
    auto* widget = new Widget;
    widget->kind = kind;
    // The control is created as a child of the parent's Qt widget, so Qt deletes it with that
    // parent. A null parent makes it a top-level widget.
    widget->widget = MakeWidget(kind, parent ? parent->widget.data() : nullptr, owner);
    widget->widget->setObjectName(QString::fromStdString(owner.Name()));
    return widget;
}

void Destroy(Widget* widget)
{
    if (widget == nullptr) {
        return;
    }
    delete widget->widget.data(); // already gone when its window went first
    delete widget;
}

void SetBounds(Widget* widget, Rect bounds)
{
    if (widget && widget->widget) {
        widget->widget->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
    }
}

void SetVisible(Widget* widget, bool visible)
{
    // Windows are skipped here. Their visibility goes through Show and Hide.
    if (widget && widget->widget && !widget->window) {
        widget->widget->setVisible(visible);
    }
}

// isVisible is false whenever an ancestor is hidden, so this reports whether the control is
// actually on screen, not just its own flag.
bool IsShowing(Widget* widget) { return widget && widget->widget && widget->widget->isVisible(); }

void SetEnabled(Widget* widget, bool enabled)
{
    if (widget && widget->widget) {
        widget->widget->setEnabled(enabled);
    }
}

void SetFocus(Widget* widget)
{
    if (widget && widget->widget) {
        widget->widget->setFocus(Qt::OtherFocusReason);
    }
}

// The window's focus, whether or not the window is the active one.
bool HasFocus(Widget* widget)
{
    return widget && widget->widget && widget->widget->window()->focusWidget() == widget->widget.data();
}

void SetTabOrder(const std::vector<Widget*>& order)
{
    // Links each pair of neighbours. A null entry breaks the chain at its position, so for [a,
    // null, c] nothing is linked.
    for (size_t i = 1; i < order.size(); ++i) {
        if (order[i - 1] && order[i - 1]->widget && order[i] && order[i]->widget) {
            QWidget::setTabOrder(order[i - 1]->widget.data(), order[i]->widget.data());
        }
    }
}

void SetFont(Widget* widget, Font font)
{
    if (widget && widget->widget) {
        widget->widget->setFont(DesignFont(font));
    }
}

// Only labels, push buttons and picture boxes take text. Other kinds ignore it.
void SetText(Widget* widget, const std::string& text)
{
    if (auto* label = As<QLabel>(widget)) {
        label->setText(Shown(text));
    } else if (auto* button = As<QPushButton>(widget)) {
        button->setText(Shown(text));
    } else if (auto* box = dynamic_cast<PictureBox*>(widget ? widget->widget.data() : nullptr)) {
        box->text = Shown(text);
        box->update();
    }
}

void SetHint(Widget* widget, const std::string& hint)
{
    if (widget && widget->widget) {
        widget->widget->setToolTip(Shown(hint));
    }
}

void SetProgress(Widget* widget, int position)
{
    // Repainted with the next frame the screen shows, not at once.
    if (auto* bar = As<QProgressBar>(widget)) {
        bar->setValue(position);
    }
}

void SetDrives(Widget* combo, const std::vector<DriveInfo>& drives, int selected)
{
    auto* box = As<QComboBox>(combo);
    if (box == nullptr) {
        return;
    }
    // Signals stay blocked for the whole rebuild, so clearing the box and refilling it reports
    // nothing to the owner.
    const QSignalBlocker quiet(box);
    box->clear();
    const QIcon fixed = QFileIconProvider().icon(QFileIconProvider::Drive);
    // The theme icon is used if it exists; otherwise the fixed-drive icon stands in.
    const QIcon removable = QIcon::fromTheme(QStringLiteral("media-flash"), fixed);
    int widest = 0;
    const QFontMetrics metrics(box->font());
    for (const DriveInfo& drive : drives) {
        box->addItem(drive.removable ? removable : fixed, Shown(drive.label));
        // The full label is kept as a tooltip, which LineHint returns.
        box->setItemData(box->count() - 1, Shown(drive.label), Qt::ToolTipRole);
        widest = std::max(widest, metrics.horizontalAdvance(Shown(drive.label)));
    }
    box->setCurrentIndex(selected);
    // The list opens as wide as its longest label; the box keeps its size.
    const int frame = box->iconSize().width() + 4 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 24;
    box->view()->setMinimumWidth(std::max(box->width(), widest + frame));
}

// Replaces every line, giving each its depth and the shared height. Notice lines can't be
// selected, are drawn italic and greyed, and have no tooltip. Every other line's tooltip holds its
// full text, since the shown text may be elided.
void SetLines(Widget* list, const std::vector<ListLine>& lines, int selected, int itemHeight)
{
    auto* view = As<QListWidget>(list);
    if (view == nullptr) {
        return;
    }
    const QSignalBlocker quiet(view);
    view->clear();
    for (const ListLine& line : lines) {
        auto* item = new QListWidgetItem(LineIcon(view->style(), line.kind), Shown(line.text), view);
        item->setData(kIndentRole, line.indent);
        item->setSizeHint(QSize(-1, itemHeight));
        if (line.kind == ListLine::Kind::Notice) {
            item->setFlags(Qt::ItemIsEnabled);
            QFont italic = view->font();
            italic.setItalic(true);
            item->setFont(italic);
            item->setForeground(view->palette().brush(QPalette::Disabled, QPalette::Text));
        } else {
            item->setToolTip(Shown(line.text));
        }
    }
    // Runs inside this function's signal blocker, and SelectLine also blocks signals itself.
    SelectLine(list, selected);
}

// Selects without notifying the owner. For lists and rows, an index out of range clears both the
// current item and the selection. That means List's first arrow key then selects the first line
// again.
void SelectLine(Widget* list, int selected)
{
    if (auto* view = As<QListWidget>(list)) {
        const QSignalBlocker quiet(view);
        if (selected >= 0 && selected < view->count()) {
            view->setCurrentRow(selected);
            view->scrollToItem(view->item(selected));
        } else {
            view->setCurrentItem(nullptr);
            view->clearSelection();
        }
    } else if (auto* box = As<QComboBox>(list)) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(selected);
    } else if (auto* rows = As<QTreeWidget>(list)) {
        const QSignalBlocker quiet(rows);
        if (QTreeWidgetItem* item = rows->topLevelItem(selected)) {
            rows->setCurrentItem(item);
            rows->scrollToItem(item);
        } else {
            rows->setCurrentItem(nullptr);
            rows->clearSelection();
        }
    }
}

// The column count is set before the header titles. Widths are applied by position.
void SetColumns(Widget* listView, const std::vector<ListColumn>& columns)
{
    auto* rows = As<QTreeWidget>(listView);
    if (rows == nullptr) {
        return;
    }
    QStringList titles;
    for (const ListColumn& column : columns) {
        titles << Shown(column.title);
    }
    rows->setColumnCount(static_cast<int>(columns.size()));
    rows->setHeaderLabels(titles);
    for (size_t i = 0; i < columns.size(); ++i) {
        rows->setColumnWidth(static_cast<int>(i), columns[i].width);
    }
}

// The blocker is scoped so it ends before SelectLine, which blocks signals on its own. Each cell's
// tooltip holds its full text, since cells elide in the middle.
void SetRows(Widget* listView, const std::vector<ListView::Row>& rows, int selected)
{
    auto* view = As<QTreeWidget>(listView);
    if (view == nullptr) {
        return;
    }
    {
        const QSignalBlocker quiet(view);
        view->clear();
        for (const ListView::Row& row : rows) {
            auto* item = new QTreeWidgetItem(view);
            for (size_t i = 0; i < row.size(); ++i) {
                item->setText(static_cast<int>(i), Shown(row[i]));
                item->setToolTip(static_cast<int>(i), Shown(row[i]));
            }
        }
    }
    SelectLine(listView, selected);
}

void SetRowPictureSize(Widget* listView, Size size)
{
    // RowList declares no Q_OBJECT, so it is found with dynamic_cast.
    if (auto* rows = dynamic_cast<RowList*>(listView ? listView->widget.data() : nullptr)) {
        rows->SetPictureSize({size.width, size.height});
    }
}

// Repaints only that row's rectangle, so the delegate asks for its picture again. A row out of
// range does nothing.
void RedrawRow(Widget* listView, int row)
{
    if (auto* rows = As<QTreeWidget>(listView)) {
        if (QTreeWidgetItem* item = rows->topLevelItem(row)) {
            rows->viewport()->update(rows->visualItemRect(item));
        }
    }
}

// Returns the first visible row and the number of rows visible. If rows 10 to 24 are on screen, it
// returns {10, 15}. Empty space below the last row counts as reaching that row, and an empty list
// gives {0, 0}.
std::pair<int, int> VisibleRows(Widget* listView)
{
    auto* rows = As<QTreeWidget>(listView);
    if (rows == nullptr || rows->topLevelItemCount() == 0) {
        return {0, 0};
    }
    // The rows are sampled one pixel inside the viewport's top and bottom edges.
    const QModelIndex first = rows->indexAt(QPoint(1, 1));
    const QModelIndex last = rows->indexAt(QPoint(1, rows->viewport()->height() - 1));
    const int top = first.isValid() ? first.row() : 0;
    const int bottom = last.isValid() ? last.row() : rows->topLevelItemCount() - 1;
    return {top, bottom - top + 1};
}

void SetPicture(Widget* picture, const Image* image)
{
    if (auto* box = dynamic_cast<PictureBox*>(picture ? picture->widget.data() : nullptr)) {
        box->image = image;
        box->update();
    }
}

// Measures with the same font SetFont gives controls, so widths match what is drawn.
int TextWidth(Font font, const std::string& text)
{
    return QFontMetrics(DesignFont(font)).horizontalAdvance(Shown(text));
}

std::string ElideMiddle(Font font, const std::string& text, int width)
{
    return QFontMetrics(DesignFont(font)).elidedText(Shown(text), Qt::ElideMiddle, width).toStdString();
}

// A combo box gives its item text. A list gives the elided text its delegate draws, so the result
// is what the user sees. Other widgets, or an index with no item, give an empty string.
std::string ShownLine(Widget* widget, int index)
{
    if (auto* box = As<QComboBox>(widget)) {
        return box->itemText(index).toStdString();
    }
    auto* view = As<QListWidget>(widget);
    if (view == nullptr || view->item(index) == nullptr) {
        return {};
    }
    const auto* delegate = static_cast<const LineDelegate*>(view->itemDelegate());
    return delegate->Shown(view->model()->index(index, 0)).toStdString();
}

// For a list, the line's tooltip, which notice lines leave empty. For a combo box, the full label
// stored by SetDrives.
std::string LineHint(Widget* widget, int index)
{
    if (auto* view = As<QListWidget>(widget); view && view->item(index)) {
        return view->item(index)->toolTip().toStdString();
    }
    if (auto* box = As<QComboBox>(widget)) {
        return box->itemData(index, Qt::ToolTipRole).toString().toStdString();
    }
    return {};
}

// The larger of the box's width and the popup width set by SetDrives, or 0 for anything that is
// not a combo box.
int DropDownWidth(Widget* combo)
{
    auto* box = As<QComboBox>(combo);
    return box ? std::max(box->width(), box->view()->minimumWidth()) : 0;
}

Rect ShownBounds(Widget* widget)
{
    // The geometry is relative to the parent widget.
    const QRect shown = widget->widget->geometry();
    return {shown.x(), shown.y(), shown.width(), shown.height()};
}

} // namespace tamberlin::ui::backend
