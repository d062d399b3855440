#include "ui/toolkit/Menu.h"

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Backend.h"

namespace tamberlin::ui {

MenuItem::MenuItem(MenuItem* parent, backend::Menu* menu, std::string name, const std::string& caption, bool separator)
    : parent_(parent), name_(std::move(name)), separator_(separator), menu_(menu)
{
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != '&' && mnemonic_ == std::string::npos) {
                mnemonic_ = caption_.size();
            }
        }
        caption_ += caption[i];
    }
}

std::string MenuItem::Mnemonic() const
{
    if (mnemonic_ == std::string::npos) {
        return {};
    }
    // The whole character: the bytes that continue its UTF-8 start with 10.
    size_t end = mnemonic_ + 1;
    while (end < caption_.size() && (static_cast<unsigned char>(caption_[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return caption_.substr(mnemonic_, end - mnemonic_);
}

std::string MenuItem::Marked() const
{
    std::string marked;
    for (size_t i = 0; i < caption_.size(); ++i) {
        if (i == mnemonic_ || caption_[i] == '&') {
            marked += '&';
        }
        marked += caption_[i];
    }
    return marked;
}

MenuItem::~MenuItem() = default;

MenuItem* MenuItem::Add(std::string name, const std::string& caption, Handler onClick)
{
    auto item = std::unique_ptr<MenuItem>(new MenuItem(this, nullptr, std::move(name), caption, false));
    item->menu_ = backend::AddItem(submenu_, item->Marked(), *item);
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

bool MenuItem::Reachable() const { return enabled_ && (parent_ == nullptr || parent_->Reachable()); }

void MenuItem::Click()
{
    if (Reachable() && !separator_) {
        CallHandler(OnClick);
    }
}

MainMenu::MainMenu(backend::Menu* bar, std::string name) : bar_(bar), name_(std::move(name)) {}

MainMenu::~MainMenu() = default;

MenuItem* MainMenu::Add(std::string name, const std::string& caption)
{
    auto item = std::unique_ptr<MenuItem>(new MenuItem(nullptr, nullptr, std::move(name), caption, false));
    item->menu_ = backend::AddSubmenu(bar_, item->Marked());
    item->submenu_ = item->menu_;
    items_.push_back(std::move(item));
    return items_.back().get();
}

void MainMenu::SetEnabled(bool enabled)
{
    for (const auto& menu : items_) {
        menu->SetEnabled(enabled);
    }
}

void backend::Notify::MenuChosen(MenuItem& item) { item.Click(); }

} // namespace tamberlin::ui
