#include "ChannelSignIns/StreamLoginRows.hpp"

#include <gtkmm/window.h>

#include "ChannelSignIns/ChannelSignInsSettings.hpp"
#include "MenuKit/AccountMenu.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Settings/SettingsMuted.hpp"
#include "SignInData/StreamLogins.hpp"

namespace orlen {

namespace {

using Kind = StreamLoginRows::RowState::Kind;

StreamLoginRows::RowState stateOf(const StreamLogins::Stored& stored) {
    switch (stored.kind) {
        case StreamLogins::Stored::Kind::saved:
            return {Kind::saved, StreamLoginContract::masked(stored.login.user), 0};
        case StreamLogins::Stored::Kind::unreadable:
            return {Kind::unreadable, {}, stored.status};
        case StreamLogins::Stored::Kind::none:
            break;
    }
    return {};
}

}  // namespace

std::string StreamLoginRows::statusText(const RowState& state) {
    switch (state.kind) {
        case Kind::saved:
            return state.masked;
        case Kind::unreadable:
            if (state.status == KeychainStatus::decode) return "Could not be read";
            if (state.status == KeychainStatus::interactionNotAllowed) return "Keyring locked";
            return "Could not read the keychain";
        case Kind::none:
            break;
    }
    return "Not saved";
}

bool StreamLoginRows::sectionShown(const Defaults& preferences) {
    return ChannelSignInsSettings::streamLoginsVisible.read(preferences);
}

std::string StreamLoginRows::forgetTitle(const Service& service) {
    return "Forget the " + std::string(service.name) + " login?";
}

std::string StreamLoginRows::forgetMessage(const Service& service) {
    const std::string name(service.name);
    return "Orlen on Apple Vision Pro stops signing in to " + name + " by itself. Your " + name +
           " account is unchanged.";
}

std::string StreamLoginRows::forgottenNote(const Service& service) {
    return std::string(service.name) + " login forgotten on this computer.";
}

std::string StreamLoginRows::notForgottenNote(const Service& service, int status) {
    return "The " + std::string(service.name) + " login was not forgotten. " + StreamLogins::describe(status);
}

StreamLoginRows::StreamLoginRows(const SettingsContext& context, StreamLogins& logins, Source source)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8),
      context_(context),
      logins_(logins),
      source_(source),
      noteLine_(context, defaultNote) {
    for (const Service& service : StreamLoginContract::services) {
        Row row{service};
        row.box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* name = Gtk::make_managed<Gtk::Label>(std::string(service.name));
        name->set_xalign(0);
        name->set_hexpand(true);
        row.box->append(*name);
        row.status = Gtk::make_managed<Gtk::Label>();
        row.status->set_xalign(1);
        row.status->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        settingsMuted(*row.status, context_.appearance);
        row.box->append(*row.status);
        row.buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        row.box->append(*row.buttons);
        append(*row.box);
        lines_.push_back(row);
    }
    append(noteLine_);
    for (Row& row : lines_) show(row);
    signal_map().connect([this] { refresh(); });
}

StreamLoginRows::~StreamLoginRows() {
    *alive_ = false;
    forgetCard_.close();
    if (sheet_) sheet_->hide();
}


void StreamLoginRows::refresh() {
    std::map<std::string, RowState> fresh;
    if (source_ == Source::renderSample) {
        fresh[std::string(StreamLoginContract::netflix.id)] =
            RowState{Kind::saved, StreamLoginContract::masked(AccountRowReader::sampleEmail), 0};
    } else {
        std::vector<std::string> ids;
        for (const Service& service : StreamLoginContract::services) ids.emplace_back(service.id);
        const std::vector<StreamLogins::Stored> found = logins_.readEach(ids);
        for (std::size_t i = 0; i < ids.size(); ++i) fresh[ids[i]] = stateOf(found[i]);
    }
    rows_ = std::move(fresh);
    for (Row& row : lines_) show(row);
}

Gtk::Label& StreamLoginRows::statusOf(const std::string& id) {
    for (Row& row : lines_)
        if (row.service.id == id) return *row.status;
    return *lines_.front().status;
}

std::vector<Gtk::Button*> StreamLoginRows::buttonsOf(const std::string& id) {
    std::vector<Gtk::Button*> out;
    for (Row& row : lines_) {
        if (row.service.id != id) continue;
        for (Gtk::Widget* child = row.buttons->get_first_child(); child; child = child->get_next_sibling())
            if (auto* button = dynamic_cast<Gtk::Button*>(child)) out.push_back(button);
    }
    return out;
}

void StreamLoginRows::show(Row& row) {
    auto found = rows_.find(std::string(row.service.id));
    const RowState state = found == rows_.end() ? RowState{} : found->second;
    // A read that found what the row shows changes nothing on screen.
    if (row.shown == state) return;
    row.shown = state;
    row.status->set_text(statusText(state));
    if (state.kind == Kind::unreadable)
        row.status->set_tooltip_text(StreamLogins::describe(state.status));
    else
        row.status->set_has_tooltip(false);

    while (Gtk::Widget* child = row.buttons->get_first_child()) row.buttons->remove(*child);
    const Service service = row.service;
    auto add = [&](const char* label, std::function<void()> action) {
        auto* button = Gtk::make_managed<Gtk::Button>(label);
        button->signal_clicked().connect(std::move(action));
        row.buttons->append(*button);
    };
    switch (state.kind) {
        case Kind::saved:
            add("Change\u2026", [this, service] { edit(service); });
            add("Forget", [this, service] { askForget(service); });
            break;
        case Kind::unreadable:
            add("Try again", [this] { refresh(); });
            if (state.status == KeychainStatus::decode) add("Change\u2026", [this, service] { edit(service); });
            break;
        case Kind::none:
            add("Add\u2026", [this, service] { edit(service); });
            break;
    }
}

void StreamLoginRows::edit(const Service& service) {
    if (sheet_) return;
    editing_ = service;
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    sheet_ = std::make_unique<StreamLoginSheet>(
        parent, context_.appearance, logins_, service,
        [this](std::optional<std::string> message) { sheetDone(std::move(message)); });
    AppActivation::activate(G_OBJECT(sheet_->gobj()));
}

void StreamLoginRows::sheetDone(std::optional<std::string> message) {
    editing_.reset();
    if (message) {
        setNote(std::move(message));
        refresh();
    }
    if (!sheet_) return;
    sheet_->hide();
    // The sheet is still running the handler that called here: it is kept,
    // hidden, until the next one opens or the rows go.
    closed_ = std::move(sheet_);
}

void StreamLoginRows::askForget(const Service& service) {
    forgetting_ = service;
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    const qx::QXDialogContent card =
        MenuKitBridge::confirmContent(forgetTitle(service), forgetMessage(service), "Forget", "Cancel", true);
    forgetCard_.show(card, MenuKitBridge::style(), context_.appearance.colorScheme.get(), parent,
                     [this, alive = alive_, service](const qx::QXDialogResult& result) {
                         if (!*alive) return;
                         forgetting_.reset();
                         if (result.kind == qx::QXDialogResult::Kind::confirmed) forget(service);
                     });
}

void StreamLoginRows::forget(const Service& service) {
    const int status = logins_.forget(std::string(service.id));
    if (status == KeychainStatus::success || status == KeychainStatus::itemNotFound)
        setNote(forgottenNote(service));
    else
        setNote(notForgottenNote(service, status));
    refresh();
}

void StreamLoginRows::setNote(std::optional<std::string> note) {
    note_ = std::move(note);
    noteLine_.set_text(note_.value_or(defaultNote));
}

}  // namespace orlen
