#include "ChannelSignIns/SignInCards.hpp"

#include <gdk/gdk.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

#include "MenuKit/MenuKitBridge.hpp"

namespace orlen {

using Kind = qx::QXDialogResult::Kind;

qx::QXDialogContent SignInCards::codeContent(const std::string& title, const std::string& message,
                                             const std::string& verb, const std::string& code) {
    qx::QXDialogContent c{title, message, verb, std::string("Cancel")};
    c.field = qx::QXDialogContent::Field{"", code, false, true};
    return c;
}

qx::QXDialogContent SignInCards::secretContent(const std::string& title, const std::string& message,
                                               const std::string& verb, const std::string& placeholder) {
    qx::QXDialogContent c{title, message, verb, std::string("Cancel")};
    c.field = qx::QXDialogContent::Field{placeholder, "", true, false};
    return c;
}

qx::QXDialogContent SignInCards::chooseContent(const std::string& title, const std::string& message,
                                               const std::string& verb, const std::string& alternate) {
    // Two buttons: the card has no room for a third beside these words, and
    // Escape presses the second as it presses any card's cancel.
    return qx::QXDialogContent{title, message, verb, alternate};
}

qx::QXDialogContent SignInCards::newPhraseContent(const std::string& title, const std::string& message,
                                                  const std::string& alternate) {
    qx::QXDialogContent c = secretContent(title, message, "Continue", SignInFileFlows::phrasePlaceholder);
    c.alternate = alternate;
    return c;
}

qx::QXDialogContent SignInCards::confirmContent(const std::string& title, const std::string& message,
                                                const std::string& verb) {
    qx::QXDialogContent c{title, message, verb, std::string("Cancel")};
    c.cautious = true;
    return c;
}

void SignInCards::notice(const std::string& title, const std::string& message) {
    MenuKitBridge::notice(dialogs_, title, message);
}

bool SignInCards::showCode(const std::string& title, const std::string& message, const std::string& verb,
                           const std::string& code) {
    return MenuKitBridge::card(dialogs_, codeContent(title, message, verb, code)).kind == Kind::confirmed;
}

std::optional<std::string> SignInCards::askSecret(const std::string& title, const std::string& message,
                                                  const std::string& verb, const std::string& placeholder) {
    return MenuKitBridge::promptAnswer(MenuKitBridge::card(dialogs_, secretContent(title, message, verb, placeholder)),
                                       false);
}

std::optional<bool> SignInCards::choose(const std::string& title, const std::string& message, const std::string& verb,
                                        const std::string& alternate) {
    return MenuKitBridge::card(dialogs_, chooseContent(title, message, verb, alternate)).kind == Kind::confirmed;
}

bool SignInCards::confirm(const std::string& title, const std::string& message, const std::string& verb) {
    return MenuKitBridge::card(dialogs_, confirmContent(title, message, verb)).kind == Kind::confirmed;
}

SignInFileFlows::Phrase SignInCards::askNewPhrase(const std::string& title, const std::string& message,
                                                  const std::string& alternate) {
    using Phrase = SignInFileFlows::Phrase;
    auto result = MenuKitBridge::card(dialogs_, newPhraseContent(title, message, alternate));
    if (result.kind == Kind::alternate) return {Phrase::Kind::generated, {}};
    if (result.kind == Kind::confirmed && result.text && !result.text->empty())
        return {Phrase::Kind::typed, *result.text};
    return {};
}

SecretClipboard::~SecretClipboard() { clear_.cancel(); }

void SecretClipboard::offerSecret(const std::string& text) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkClipboard* clipboard = gdk_display_get_clipboard(display);
    GBytes* plain = g_bytes_new(text.data(), text.size());
    GBytes* hint = g_bytes_new_static("secret", 6);
    GdkContentProvider* parts[] = {gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", plain),
                                   gdk_content_provider_new_for_bytes("text/plain", plain),
                                   gdk_content_provider_new_for_bytes("x-kde-passwordManagerHint", hint)};
    GdkContentProvider* provider = gdk_content_provider_new_union(parts, 3);
    g_bytes_unref(plain);
    g_bytes_unref(hint);
    gdk_clipboard_set_content(clipboard, provider);
    // Held until the clearing, so the comparison below can only meet this offer.
    std::shared_ptr<GdkContentProvider> held(provider, [](GdkContentProvider* p) { g_object_unref(p); });
    clear_.cancel();
    clear_ = MainQueue::after(keep, [held, clipboard] {
        if (gdk_clipboard_get_content(clipboard) == held.get()) gdk_clipboard_set_content(clipboard, nullptr);
    });
}

namespace {

void choose(const std::string& title, Gtk::FileChooser::Action action, const std::string& verb,
            const std::string& name, std::function<void(std::optional<std::filesystem::path>)> chosen) {
    auto chooser = Gtk::FileChooserNative::create(title, action, verb, "Cancel");
    if (Gtk::Window* parent = MenuKitBridge::activeWindow()) chooser->set_transient_for(*parent);
    chooser->set_modal(true);
    if (!name.empty()) chooser->set_current_name(name);
    // The chooser keeps itself alive until it answers.
    auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
    chooser->signal_response().connect([held, chosen = std::move(chosen)](int response) {
        auto self = *held;
        std::optional<std::filesystem::path> path;
        if (response == GTK_RESPONSE_ACCEPT)
            if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self->gobj()))) {
                if (char* local = g_file_get_path(file)) {
                    path = std::filesystem::path(local);
                    g_free(local);
                }
                g_object_unref(file);
            }
        self->hide();
        held->reset();
        MainQueue::post([chosen, path] { chosen(path); });
    });
    chooser->show();
}

}  // namespace

void NativeFiles::save(const std::string& title, const std::string& name,
                       std::function<void(std::optional<std::filesystem::path>)> chosen) {
    choose(title, Gtk::FileChooser::Action::SAVE, "Save", name, std::move(chosen));
}

void NativeFiles::open(const std::string& title, std::function<void(std::optional<std::filesystem::path>)> chosen) {
    choose(title, Gtk::FileChooser::Action::OPEN, "Open", "", std::move(chosen));
}

}  // namespace orlen
