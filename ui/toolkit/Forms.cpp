/*
 * Implements the toolkit's windows over the backend. A Window keeps the windows it owns and
 * deletes them with itself; MainForm builds its menu bar and client area on the native main
 * window; Form runs modally through backend::RunModal. The Notify functions take the backend's
 * events: close requests, Enter, Escape, drops and resizes go to the window, and clicks,
 * selections and popups go to the control's Native hooks. Form::Close and MainForm::Close both run
 * FormClose before the native window goes, and the close box reaches them only when FormCloseQuery
 * allows it.
 */
#include "ui/toolkit/Forms.h"

#include <algorithm>
#include <vector>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Backend.h"
#include "ui/toolkit/Testing.h"

namespace tamberlin::ui {

Window::Window(Window* owner, std::string name, std::string caption, Size size, SizeOf sizeOf, FrameStyle frame,
               Font font)
    : Container(nullptr, std::move(name)), owner_(owner), caption_(std::move(caption)), designed_(size),
      sizeOf_(sizeOf), frame_(frame)
{
    Control::SetFont(font);
    if (owner_ != nullptr) {
        // Owned windows are registered here and deleted in ~Window, so an owned window must be
        // made with new.
        owner_->owned_.push_back(this);
    }
}

Window::~Window()
{
    // Each owned window's destructor erases itself from this list, and that is what lets the loop
    // end.
    while (!owned_.empty()) {
        delete owned_.back();
    }
    if (owner_ != nullptr) {
        auto& siblings = owner_->owned_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void Window::SetCaption(const std::string& caption)
{
    caption_ = caption;
    backend::SetCaption(Native(), caption);
}

void Window::Show()
{
    FormShow();
    backend::Show(Native());
}

void Window::Hide() { backend::Hide(Native()); }

Size Window::OuterSize() const { return backend::OuterSize(Native()); }

Size Window::ClientSize() const { return backend::ClientSize(Native()); }

void Window::SetClientSize(Size size) { backend::SetClientSize(Native(), size); }

Size Window::WorkArea() const { return backend::WorkArea(Native()); }

Rect Window::ScreenBounds() const { return backend::ScreenBounds(Native()); }

void Window::Resized()
{
    const Size now = sizeOf_ == SizeOf::Outer ? OuterSize() : ClientSize();
    // Growth only: a window designed at 400x300 and shown at 450x280 gives an extra of 50x0, and a
    // window smaller than designed moves nothing.
    const Size extra{std::max(0, now.width - designed_.width), std::max(0, now.height - designed_.height)};
    if (extra == Extra()) {
        return;
    }
    SetExtra(extra);
    for (Control* child : Children()) {
        // Only direct children that are ClientAreas get the extra passed on here.
        if (auto* client = dynamic_cast<ClientArea*>(child)) {
            client->SetExtra(extra);
        }
    }
}

ClientArea::ClientArea(Container& window, std::string name, backend::Widget* widget)
    : Container(&window, std::move(name))
{
    Attach(widget);
}

MainForm::MainForm(std::string name, std::string caption, Size outerSize, Font font)
    : Window(nullptr, std::move(name), std::move(caption), outerSize, SizeOf::Outer, kSizeableFrame, font)
{
    // The native main window must exist first, because the menu bar and the client area are both
    // taken from its handle.
    Attach(backend::CreateMainWindow(*this, outerSize, font));
    backend::SetCaption(Native(), Caption());
    menu_ = std::make_unique<MainMenu>(backend::MenuBarOf(Native()), "MainMenu");
    client_ = new ClientArea(*this, Name() + "Client", backend::ClientOf(Native()));
}

MainForm::~MainForm() = default;

void MainForm::Close()
{
    FormClose();
    backend::CloseMainWindow(Native());
}

namespace {

// A form as the tests meet it while it is modal.
class ModalForm final : public testing::ModalWindow {
public:
    explicit ModalForm(Form& form) : form_(form) {}
    std::string Name() const override { return form_.Name(); }
    std::string Text() const override { return {}; }
    Form* AsForm() override { return &form_; }
    void Answer(ModalResult result) override { form_.Close(result); }
    ModalResult DefaultAnswer() const override { return ModalResult::None; }
    void PressKey(testing::Key key) override { testing::PressKey(form_, key); }

private:
    Form& form_;
};

} // namespace

Form::Form(Window& owner, std::string name, std::string caption, Size size, SizeOf sizeOf, FrameStyle frame, Font font)
    : Window(&owner, std::move(name), std::move(caption), size, sizeOf, frame, font)
{
    Attach(backend::CreateDialog(*this, owner.Native(), size, sizeOf, frame, font));
    backend::SetCaption(Native(), Caption());
}

ModalResult Form::ShowModal()
{
    FormShow();
    // Runs after FormShow, so a size that FormShow sets is the one centred.
    if (centredOnOwner_) {
        backend::CentreOnOwner(Native());
    }
    // modal_ tells Close to end this run rather than hide the window; it is cleared once RunModal
    // returns.
    modal_ = true;
    ModalForm record(*this);
    const ModalResult result = backend::RunModal(Native(), record);
    modal_ = false;
    return result;
}

void Form::Close(ModalResult result)
{
    FormClose();
    if (modal_) {
        backend::EndModal(Native(), result);
    } else {
        backend::Hide(Native());
    }
}

void backend::Notify::CloseRequested(Window& window)
{
    // A false FormCloseQuery keeps the window open. A Form closes with Cancel, the main window
    // closes, and any other window stays.
    if (!window.FormCloseQuery()) {
        return;
    }
    if (auto* form = dynamic_cast<Form*>(&window)) {
        form->Close(ModalResult::Cancel);
    } else if (auto* main = dynamic_cast<MainForm*>(&window)) {
        main->Close();
    }
}

namespace {

// The enabled, showing buttons in the container, at any depth, in order.
void AddButtons(const Container& container, std::vector<Button*>& buttons)
{
    for (Control* child : container.Children()) {
        // A button is listed but not searched inside; only other containers are descended into,
        // depth first, so the list follows the children's order.
        if (auto* button = dynamic_cast<Button*>(child); button != nullptr && button->Enabled() && button->Visible()) {
            buttons.push_back(button);
        } else if (auto* inner = dynamic_cast<Container*>(child)) {
            AddButtons(*inner, buttons);
        }
    }
}

std::vector<Button*> Buttons(const Window& window)
{
    std::vector<Button*> buttons;
    AddButtons(window, buttons);
    return buttons;
}

BitBtn* StandardButton(const std::vector<Button*>& buttons, BitBtn::Kind kind)
{
    for (Button* button : buttons) {
        // When several buttons share a kind, the first one in that order wins.
        if (auto* standard = dynamic_cast<BitBtn*>(button); standard != nullptr && standard->GetKind() == kind) {
            return standard;
        }
    }
    return nullptr;
}

} // namespace

void backend::Notify::Enter(Window& window)
{
    // Enter does nothing on a window without an enabled, showing OK button.
    if (BitBtn* ok = StandardButton(Buttons(window), BitBtn::Kind::OK)) {
        ok->Click();
    }
}

void backend::Notify::Escape(Window& window)
{
    const std::vector<Button*> buttons = Buttons(window);
    if (BitBtn* cancel = StandardButton(buttons, BitBtn::Kind::Cancel)) {
        cancel->Click();
        return;
    }
    // Escape never ends the program: only a dialog goes.
    if (dynamic_cast<Form*>(&window) == nullptr) {
        return;
    }
    if (window.Frame().systemMenu) {
        CloseRequested(window);
    } else if (buttons.size() == 1 && StandardButton(buttons, BitBtn::Kind::OK) != nullptr) {
        buttons.front()->Click();
    }
}

void backend::Notify::FilesDropped(MainForm& window, const std::vector<std::string>& paths)
{
    // A drop is ignored when it carries no paths or when no handler is set.
    if (window.OnFilesDropped && !paths.empty()) {
        CallHandler([&] { window.OnFilesDropped(paths); });
    }
}

// These pass the backend's events straight to the window or the control.
void backend::Notify::Resized(Window& window) { window.Resized(); }
void backend::Notify::Click(Control& control) { control.NativeClick(); }
void backend::Notify::Select(Control& control, int index) { control.NativeSelect(index); }
void backend::Notify::Activate(Control& control, int index) { control.NativeActivate(index); }
void backend::Notify::PopupOpening(Control& control) { control.NativePopupOpening(); }
void backend::Notify::Choose(Control& control, int index) { control.NativeChoose(index); }

} // namespace tamberlin::ui
