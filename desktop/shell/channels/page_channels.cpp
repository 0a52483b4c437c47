#include "desktop/shell/channels/page_channels.hpp"

#include <algorithm>
#include <cassert>

#include "desktop/shell/bridge/js_text.hpp"
#include "backend/glib/glib_handles.hpp"
#include "desktop/shell/main_thread.hpp"

namespace corvane::shell {

using Clock = std::chrono::steady_clock;

struct ChannelHub::Entry {
    std::uint64_t id = 0;
    std::uint64_t page_generation = 0;
    std::unique_ptr<ChannelQueue> queue;
    // Main thread only.
    Clock::time_point last_delivery{};
    int in_flight = 0;
    bool timer_pending = false;
};

namespace {

// What the backend holds: posts go into the queue, which the hub empties into the page.
class PageChannel final : public desktop::Channel {
public:
    explicit PageChannel(std::shared_ptr<ChannelHub::Entry> entry) : entry_(std::move(entry)) {}
    bool post(std::string_view json_text) override {
        // The backend writes every message with its compact JSON writer, so the text is not
        // parsed again here, on the walk's thread; debug builds still check it, and that it holds
        // no line break, since a batch is one message per line.
        assert(is_json_text(json_text) && json_text.find('\n') == std::string_view::npos);
        return entry_->queue->post(json_text);
    }

private:
    std::shared_ptr<ChannelHub::Entry> entry_;
};

struct PendingDelivery {
    ChannelHub* hub;
    std::shared_ptr<ChannelHub::Entry> entry;
};

}  // namespace

ChannelHub::ChannelHub(WebKitWebView* view) : view_(view) {}

std::expected<std::shared_ptr<desktop::Channel>, std::string> ChannelHub::open(const rapidjson::Value& id) {
    if (!id.IsUint64() || id.GetUint64() == 0) {
        return std::unexpected("expected a channel id made by createChannel");
    }
    auto entry = std::make_shared<Entry>();
    entry->id = id.GetUint64();
    std::weak_ptr<Entry> weak = entry;
    entry->queue = std::make_unique<ChannelQueue>(kLimits, [this, weak] {
        if (auto alive = weak.lock()) {
            run_on_main([this, alive] { schedule(alive); });
        }
    });
    std::lock_guard lock(mutex_);
    entry->page_generation = page_generation_;
    std::erase_if(entries_, [](const auto& e) { return e.expired(); });
    entries_.push_back(entry);
    return std::make_shared<PageChannel>(std::move(entry));
}

void ChannelHub::close_all() {
    std::vector<std::shared_ptr<Entry>> open;
    {
        std::lock_guard lock(mutex_);
        ++page_generation_;
        for (auto& weak : entries_) {
            if (auto entry = weak.lock()) {
                open.push_back(std::move(entry));
            }
        }
        entries_.clear();
    }
    for (auto& entry : open) {
        entry->queue->close();
    }
}

void ChannelHub::detach_view() {
    view_ = nullptr;
    close_all();
}

void ChannelHub::schedule(const std::shared_ptr<Entry>& entry) {
    if (entry->timer_pending || entry->in_flight >= kMaxInFlight) {
        return;  // the pending timer or the next reply schedules again
    }
    entry->timer_pending = true;
    // The interval gathers small batches; a queue at its bound holds a full batch and a waiting
    // walker, so it goes at once (the cap on batches in flight still paces a slow page).
    auto since = Clock::now() - entry->last_delivery;
    auto wait = since >= kInterval || entry->queue->at_bound()
                    ? std::chrono::milliseconds(0)
                    : std::chrono::ceil<std::chrono::milliseconds>(kInterval - since);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()),
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<PendingDelivery*>(data);
            pending->entry->timer_pending = false;
            pending->hub->deliver(pending->entry);
            return G_SOURCE_REMOVE;
        },
        user_data(std::make_unique<PendingDelivery>(PendingDelivery{this, entry})), free_user_data<PendingDelivery>);
}

void ChannelHub::deliver(const std::shared_ptr<Entry>& entry) {
    bool current;
    {
        std::lock_guard lock(mutex_);
        current = entry->page_generation == page_generation_;
    }
    if (!current || view_ == nullptr) {
        entry->queue->close();
        return;
    }
    auto batch = entry->queue->take_batch();
    if (batch.messages == 0) {
        // With a batch still in flight its reply decides what comes next.
        if (entry->in_flight == 0 && entry->queue->finish_delivery()) {
            schedule(entry);
        }
        return;
    }
    ++entry->in_flight;
    entry->last_delivery = Clock::now();
    // The batch travels as an argument, not inside the script's text: the page reads JSON lines
    // instead of the script engine parsing a megabyte of string literal. The queue's text is
    // handed over as it stands, its terminating NUL included, without a copy.
    auto text = std::make_unique<std::string>(std::move(batch.text));
    const char* data = text->c_str();
    const std::size_t size = text->size() + 1;
    g_bytes_ptr bytes(g_bytes_new_with_free_func(data, size, free_user_data<std::string>, user_data(std::move(text))));
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "id", g_variant_new_double(static_cast<double>(entry->id)));
    g_variant_builder_add(&arguments, "{sv}", "batch", g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes.get(), TRUE));
    // Held here so it is freed whether or not the call takes its floating reference.
    g_variant_ptr held(g_variant_ref_sink(g_variant_builder_end(&arguments)));
    static constexpr const char* kDeliver = "return window.__CORVANE__.__deliver(id, batch);";
    webkit_web_view_call_async_javascript_function(
        view_, kDeliver, -1, held.get(), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto pending = take_user_data<PendingDelivery>(data);
            g_error_ptr error;
            auto value = gobject_ptr<JSCValue>::adopt(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            // The page answers false for a channel it does not know (it was reloaded).
            bool took_it = value && !(jsc_value_is_boolean(value.get()) && !jsc_value_to_boolean(value.get()));
            pending->hub->delivered(pending->entry, took_it);
        },
        user_data(std::make_unique<PendingDelivery>(PendingDelivery{this, entry})));
    // The next batch may start on its way while the page works on this one.
    schedule(entry);
}

void ChannelHub::delivered(const std::shared_ptr<Entry>& entry, bool page_took_it) {
    --entry->in_flight;
    if (!page_took_it) {
        entry->queue->close();
    }
    if (entry->in_flight > 0 || entry->timer_pending) {
        schedule(entry);  // a delivery is under way: keep at most one timer and two batches going
        return;
    }
    if (entry->queue->finish_delivery()) {
        schedule(entry);
    }
}

}  // namespace corvane::shell
