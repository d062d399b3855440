// A main window's menu bar: menus of items, each item with a caption and a
// handler, or a separator line. No item has a shortcut key, but each may
// have a mnemonic: the letter that opens its menu with Alt, on the bar, or
// chooses it in its open menu.
//
// The caption given to Add marks the mnemonic with '&' before it ("&File",
// "E&xit"), and writes an ampersand itself as "&&"; only the first mark
// counts. Caption() is the text as the menu shows it, without the marks
// ("File", "Exit"); Mnemonic() is the marked letter, empty when none is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/Mnemonics.h"
#include "ui/toolkit/Types.h"

namespace tamberlin::ui {

namespace backend {
struct Menu;
}

class MenuItem {
public:
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_.text; }
    std::string Mnemonic() const { return caption_.Mnemonic(); }
    bool IsSeparator() const { return separator_; }

    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    // Items of a menu that opens from this one.
    MenuItem* Add(std::string name, const std::string& caption, Handler onClick = {});
    MenuItem* AddSeparator(std::string name);
    const std::vector<std::unique_ptr<MenuItem>>& Items() const { return items_; }

    // As the user choosing it: runs OnClick when it and its menus are enabled.
    void Click();

    Handler OnClick;

private:
    friend class MainMenu;
    MenuItem(MenuItem* parent, backend::Menu* menu, std::string name, const std::string& caption, bool separator);
    bool Reachable() const;

    MenuItem* parent_;
    std::string name_;
    MarkedCaption caption_;
    bool separator_;
    bool enabled_ = true;
    backend::Menu* menu_;              // the platform menu this item stands in
    backend::Menu* submenu_ = nullptr; // the menu it opens, made with its first item
    std::vector<std::unique_ptr<MenuItem>> items_;
};

class MainMenu {
public:
    MainMenu(backend::Menu* bar, std::string name);
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    const std::string& Name() const { return name_; }
    MenuItem* Add(std::string name, const std::string& caption);
    const std::vector<std::unique_ptr<MenuItem>>& Items() const { return items_; }
    // Every item of every menu, for greying them all while work runs.
    void SetEnabled(bool enabled);

private:
    backend::Menu* bar_;
    std::string name_;
    std::vector<std::unique_ptr<MenuItem>> items_;
};

} // namespace tamberlin::ui
