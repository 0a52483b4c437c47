// The export dialog on a real display: it offers the name the export will have, and answers
// exactly the path the user confirmed. Run on a virtual display (tests/app/run-in-display.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "backend/glib/glib_handles.hpp"
#include "desktop/shell/dialogs/scan_file_dialogs.hpp"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// Runs the main loop until `ready` holds, for at most ten seconds.
bool spin_until(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready() && std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
    return ready();
}

// The folder of the file the chooser would answer now, empty while it answers none.
fs::path chosen_folder(GtkFileChooser* chooser) {
    auto file = gobject_ptr<GFile>::adopt(gtk_file_chooser_get_file(chooser));
    g_chars path(file ? g_file_get_path(file.get()) : nullptr);
    return path ? fs::path(path.get()).parent_path() : fs::path();
}

// The file chooser window the native dialog showed (GTK's own one, outside a sandbox), once it
// has settled on the folder it starts in.
GtkFileChooser* shown_chooser() {
    GtkFileChooser* found = nullptr;
    spin_until([&found] {
        auto* windows = gtk_window_get_toplevels();
        for (guint i = 0; found == nullptr && i < g_list_model_get_n_items(windows); ++i) {
            auto window = gobject_ptr<GObject>::adopt(G_OBJECT(g_list_model_get_item(windows, i)));
            if (GTK_IS_FILE_CHOOSER_DIALOG(window.get()) && gtk_widget_get_visible(GTK_WIDGET(window.get()))) {
                found = GTK_FILE_CHOOSER(window.get());
            }
        }
        return found != nullptr && !chosen_folder(found).empty();
    });
    return found;
}

class ExportDialogTest : public ::testing::Test {
protected:
    ExportDialogTest() : parent_(GTK_WINDOW(gtk_window_new())) {
        gtk_window_set_title(parent_, "Corvane");
        gtk_window_present(parent_);
        std::string pattern = (fs::temp_directory_path() / "corvane-export-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
    }
    ~ExportDialogTest() override {
        gtk_window_destroy(parent_);
        fs::remove_all(folder_);
    }

    GtkWindow* parent_;
    fs::path folder_;
};

TEST_F(ExportDialogTest, OffersTheJsonNameAndAnswersThePathConfirmed) {
    // An earlier export the dialog would have to ask about before replacing it.
    std::ofstream(folder_ / "notes.json") << "[]";
    struct Case {
        std::string suggested, offered;
        std::string typed;  // what the user types over the offered name; empty: accepted as offered
        std::string answer;
    };
    const Case cases[] = {
        {"home", "home.json", "", "home.json"},
        {"home.json", "home.json", "", "home.json"},
        {"Home.JSON", "Home.JSON", "", "Home.JSON"},
        // A name typed without the ending is a file the dialog found free: it is what is answered,
        // never "notes.json", which exists and was not asked about.
        {"home", "home.json", "notes", "notes"},
    };
    for (const auto& c : cases) {
        std::optional<std::optional<std::string>> answered;
        pick_export_file(parent_, c.suggested, [&answered](std::optional<std::string> path) { answered = path; });
        GtkFileChooser* chooser = shown_chooser();
        ASSERT_NE(chooser, nullptr) << "no file chooser shown for " << c.suggested;
        g_chars offered(gtk_file_chooser_get_current_name(chooser));
        EXPECT_STREQ(offered.get(), c.offered.c_str());

        auto folder = gobject_ptr<GFile>::adopt(g_file_new_for_path(folder_.c_str()));
        ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, folder.get(), nullptr));
        if (!c.typed.empty()) gtk_file_chooser_set_current_name(chooser, c.typed.c_str());
        // The chooser takes the folder once it has looked it up; then the user presses Export.
        ASSERT_TRUE(spin_until([this, chooser] { return chosen_folder(chooser) == folder_; }));
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        ASSERT_TRUE(spin_until([&answered] { return answered.has_value(); })) << "no answer for " << c.suggested;
        EXPECT_EQ(*answered, (folder_ / c.answer).string()) << c.suggested << " typed " << c.typed;
    }
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace
}  // namespace corvane::shell

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The recently used list the dialog adds to names the program.
    g_set_prgname("corvane-dialog-tests");
    g_set_application_name("corvane-dialog-tests");
    if (!gtk_init_check()) {
        std::fputs("no display: run under tests/app/run-in-display.sh\n", stderr);
        return 1;
    }
    return RUN_ALL_TESTS();
}
