/*
 * Builds a tree of menu items, each backed by a platform menu from the backend. MainMenu::Add
 * makes the top-level menus; each of these uses its own platform menu as the submenu that
 * MenuItem::Add puts children into. Each node owns its children through unique_ptr, so the
 * returned pointers stay valid while the owner lives. A platform choice arrives through
 * Notify::MenuChosen into Click.
 */
#include "ui/toolkit/Menu.h"

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Backend.h"

namespace tamberlin::ui {

MenuItem::MenuItem(MenuItem* parent, backend::Menu* menu, std::string name, const std::string& caption, bool separator)
    : parent_(parent), name_(std::move(name)), caption_(MarkedCaption::Parse(caption)), separator_(separator),
      menu_(menu)
{
}

MenuItem::~MenuItem() = default;

MenuItem* MenuItem::Add(std::string name, const std::string& caption, Handler onClick)
{
    // The constructor is private, so make_unique cannot reach it.
    auto item = std::unique_ptr<MenuItem>(new MenuItem(this, nullptr, std::move(name), caption, false));
    // The backend gets the caption with its marks, so it can show the mnemonic, and the item, so
    // it can report a choice of it.
    item->menu_ = backend::AddItem(submenu_, item->caption_.Marked(), *item);
    item->OnClick = std::move(onClick);
    items_.push_back(std::move(item));
    return items_.back().get();
}

MenuItem* MenuItem::AddSeparator(std::string name)
{
    items_.push_back(
        std::unique_ptr<MenuItem>(new MenuItem(this, backend::AddSeparator(submenu_), std::move(name), "-", true)));
    return items_.back().get();
}

void MenuItem::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    backend::SetMenuEnabled(menu_, enabled);
}

// Walks up the parents: a disabled menu blocks every item below it, even items that are enabled
// themselves.
bool MenuItem::Reachable() const { return enabled_ && (parent_ == nullptr || parent_->Reachable()); }

void MenuItem::Click()
{
    // Separators never run a handler, even when reachable.
    if (Reachable() && !separator_) {
        CallHandler(OnClick);
    }
}

MainMenu::MainMenu(backend::Menu* bar, std::string name) : bar_(bar), name_(std::move(name)) {}

MainMenu::~MainMenu() = default;

MenuItem* MainMenu::Add(std::string name, const std::string& caption)
{
    auto item = std::unique_ptr<MenuItem>(new MenuItem(nullptr, nullptr, std::move(name), caption, false));
    item->menu_ = backend::AddSubmenu(bar_, item->caption_.Marked());
    // A top-level menu's platform menu is both what it stands in for and where its items go.
    item->submenu_ = item->menu_;
    items_.push_back(std::move(item));
    return items_.back().get();
}

void MainMenu::SetEnabled(bool enabled)
{
    // Only the top-level menus change. Their items keep their own flags, but Reachable refuses
    // them while their menu is off.
    for (const auto& menu : items_) {
        menu->SetEnabled(enabled);
    }
}

void backend::Notify::MenuChosen(MenuItem& item) { item.Click(); }

} // namespace tamberlin::ui
