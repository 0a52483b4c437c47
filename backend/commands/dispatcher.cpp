/*
 * Turns a command name and its JSON argument text into one CommandResult. Dispatcher::dispatch
 * looks the name up in a fixed table, parses the text, wraps it in Arguments and calls the handler
 * with a Call. A handler converts its arguments one after another and hands them to the function
 * that does the work. Problems with the call itself come back through fail as plain text, while
 * results and AppErrors go through answer as JSON. Back in dispatch, an oversized body or an
 * exception is replaced by an AppError.
 */
#include "backend/commands/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <rapidjson/error/en.h>

#include "core/records/records_json.hpp"
#include "core/records/text.hpp"
#include "backend/actions/item_actions.hpp"
#include "backend/actions/trash_items.hpp"
#include "backend/commands/arguments.hpp"
#include "backend/commands/batch_arguments.hpp"
#include "backend/commands/query_commands.hpp"
#include "backend/commands/treemap_command.hpp"
#include "backend/commands/export_command.hpp"
#include "backend/registry/scan_file_import.hpp"
#include "backend/registry/refresh_runs.hpp"
#include "backend/registry/scan_runs.hpp"
#include "backend/compare/compare_commands.hpp"
#include "backend/saved_scans/saved_scan_commands.hpp"

namespace corvane::desktop {
namespace {

// What a handler may use during one command. It holds references only and dispatch builds it as a
// temporary, so a handler must not keep it, or a reference to its `args`, for work that goes on
// after it returns.
struct Call {
    AppState& state;
    Platform& platform;
    const ChannelResolver& channels;
    const Arguments& args;
};

// For calls that could not be carried out as written: unknown command, unreadable JSON, missing or
// invalid argument. The text is sent as it stands, not as JSON, so an AppError must go through
// answer instead.
CommandResult fail(std::string text) { return {CommandResult::Kind::fail, std::move(text)}; }

// For calls whose arguments were accepted. The success string must already be JSON text, since it
// becomes the body unchanged; an AppError is serialized here. A plain string converts to the
// expected type by itself, which is why handlers can pass scan_id_result straight in.
CommandResult answer(std::expected<std::string, AppError> outcome) {
    if (!outcome) return {CommandResult::Kind::error, to_json(outcome.error())};
    return {CommandResult::Kind::ok, std::move(*outcome)};
}

// Builds the answer of the commands that yield a scan id, for example {"scanId":"abc"}. The writer
// does the quoting and escaping, and the explicit lengths keep the text whole even if it held a
// zero byte.
std::string scan_id_result(const std::string& scan_id) {
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    w.Key("scanId");
    w.String(scan_id.data(), static_cast<rapidjson::SizeType>(scan_id.size()));
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// Requires the key, then lets the host's resolver interpret its value. The missing key is reported
// before a missing resolver, and the resolver's own error becomes the reason in the `invalid args`
// text.
Arg<std::shared_ptr<Channel>> channel_argument(const Call& call, std::string_view key) {
    auto value = call.args.required(key);
    if (!value) return std::unexpected(value.error());
    // A host may pass an empty function as its resolver. Calling that would throw
    // std::bad_function_call and be answered as an internal error, so it is refused here with a
    // readable reason.
    if (!call.channels) return std::unexpected(call.args.invalid(key, "this host has no progress channels"));
    auto channel = call.channels(**value);
    if (!channel) return std::unexpected(call.args.invalid(key, channel.error()));
    return std::move(*channel);
}

// The arguments of every handler are read in the order the command table lists them;
// the first one that is missing or unreadable decides the failure.

CommandResult start_scan_command(const Call& call) {
    auto root = call.args.string("root");
    if (!root) return fail(root.error());
    auto options = call.args.scan_options("options");
    if (!options) return fail(options.error());
    // The channel is resolved last, so a call with a bad root or bad options fails without the
    // host's resolver having been asked for anything.
    auto channel = channel_argument(call, "progress_channel");
    if (!channel) return fail(channel.error());
    // The resolved channel moves into a ChannelEvents object whose ownership passes to start_scan;
    // this handler keeps no hold on it.
    auto scan_id = start_scan(call.state, *root, *options, std::make_unique<ChannelEvents>(std::move(*channel)));
    // From here on a problem is an AppError and no longer a bad call, so it goes through answer
    // and reaches the caller as Kind::error rather than Kind::fail.
    if (!scan_id) return answer(std::unexpected(scan_id.error()));
    return answer(scan_id_result(*scan_id));
}

CommandResult open_scan_file_command(const Call& call) {
    auto path = call.args.string("path");
    if (!path) return fail(path.error());
    auto channel = channel_argument(call, "progress_channel");
    if (!channel) return fail(channel.error());
    auto scan_id = open_scan_file(call.state, *path, std::make_unique<ChannelEvents>(std::move(*channel)));
    if (!scan_id) return answer(std::unexpected(scan_id.error()));
    return answer(scan_id_result(*scan_id));
}

CommandResult export_scan_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto path = call.args.string("path");
    if (!path) return fail(path.error());
    return answer(export_scan(call.state, *scan_id, *path));
}

CommandResult cancel_scan_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    return answer(cancel_scan(call.state, *scan_id));
}

// Needs a definite node, unlike get_children, where `node_id` may be left out. The answer has the
// same form as that of start_scan and carries the id refresh_folder returned, which need not be
// assumed equal to the `scan_id` passed in.
CommandResult refresh_folder_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto node_id = call.args.u32("node_id");
    if (!node_id) return fail(node_id.error());
    auto channel = channel_argument(call, "progress_channel");
    if (!channel) return fail(channel.error());
    auto new_id = refresh_folder(call.state, *scan_id, *node_id, std::make_unique<ChannelEvents>(std::move(*channel)));
    if (!new_id) return answer(std::unexpected(new_id.error()));
    return answer(scan_id_result(*new_id));
}

CommandResult get_errors_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto offset = call.args.u64("offset");
    if (!offset) return fail(offset.error());
    auto limit = call.args.u64("limit");
    if (!limit) return fail(limit.error());
    return answer(get_errors(call.state, *scan_id, *offset, *limit));
}

CommandResult release_scan_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    return answer(release_scan(call.state, *scan_id));
}

CommandResult get_scan_summary_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    return answer(scan_status(call.state, *scan_id));
}

CommandResult get_children_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    // Two layers are in play: the outer result fails when a value is present but unreadable, as
    // with "3" or -1, while a missing key succeeds with an empty optional that is passed on to the
    // query.
    auto node_id = call.args.optional_u32("node_id");
    if (!node_id) return fail(node_id.error());
    auto sort = call.args.sort_spec("sort");
    if (!sort) return fail(sort.error());
    auto offset = call.args.u64("offset");
    if (!offset) return fail(offset.error());
    auto limit = call.args.u64("limit");
    if (!limit) return fail(limit.error());
    auto base_scan_id = call.args.optional_string("base_scan_id");
    if (!base_scan_id) return fail(base_scan_id.error());
    // The outer check above settled that the argument is readable; this inner one asks whether it
    // was given. With a base scan the request goes to the comparing query, otherwise to the plain
    // one. `base_scan_id` is read last, so a bad `limit` is reported first.
    if (*base_scan_id)
        return answer(get_children_changes(call.state, *scan_id, **base_scan_id, *node_id, *sort, *offset, *limit));
    return answer(get_children(call.state, *scan_id, *node_id, *sort, *offset, *limit));
}

CommandResult get_top_items_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto kind = call.args.top_kind("kind");
    if (!kind) return fail(kind.error());
    auto limit = call.args.u64("limit");
    if (!limit) return fail(limit.error());
    auto base_scan_id = call.args.optional_string("base_scan_id");
    if (!base_scan_id) return fail(base_scan_id.error());
    // Same choice as in get_children_command: a given base scan selects the comparing query, hence
    // the double dereference through the result and then the optional.
    if (*base_scan_id) return answer(get_top_items_changes(call.state, *scan_id, **base_scan_id, *kind, *limit));
    return answer(get_top_items(call.state, *scan_id, *kind, *limit));
}

CommandResult find_nodes_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto query = call.args.search_text("query");
    if (!query) return fail(query.error());
    auto limit = call.args.u64("limit");
    if (!limit) return fail(limit.error());
    return answer(find_nodes(call.state, *scan_id, *query, *limit));
}

CommandResult get_extension_breakdown_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto limit = call.args.u64("limit");
    if (!limit) return fail(limit.error());
    return answer(get_extension_breakdown(call.state, *scan_id, *limit));
}

CommandResult get_node_path_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto node_id = call.args.u32("node_id");
    if (!node_id) return fail(node_id.error());
    return answer(get_node_path(call.state, *scan_id, *node_id));
}

CommandResult get_treemap_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto node_id = call.args.optional_u32("node_id");
    if (!node_id) return fail(node_id.error());
    // Both sides must lie in 1 to max_treemap_side, so get_treemap is not called with an empty
    // area. The check is part of reading the argument, which makes a width of 0 a Kind::fail and
    // not an AppError.
    auto width = call.args.u32_in("width", 1, max_treemap_side);
    if (!width) return fail(width.error());
    auto height = call.args.u32_in("height", 1, max_treemap_side);
    if (!height) return fail(height.error());
    auto measure = call.args.size_measure("measure");
    if (!measure) return fail(measure.error());
    // Here 0 is a legal value, unlike for the sides. Only a missing `min_tile` takes
    // default_min_tile; an explicit 0 is kept, because value_or looks at whether the optional is
    // filled and not at the number.
    auto min_tile = call.args.optional_u32_in("min_tile", 0, max_treemap_side);
    if (!min_tile) return fail(min_tile.error());
    const TreemapRequest request{
        .width = *width, .height = *height, .measure = *measure, .min_tile = min_tile->value_or(default_min_tile)};
    return answer(get_treemap(call.state, *scan_id, *node_id, request));
}

using ItemAction = std::expected<std::string, AppError> (*)(AppState&, Platform&, const ItemRef&);

// One body serves the commands that act on a single item. The action is a template argument
// because the table stores plain function pointers taking just a Call: each instantiation is a
// function of its own with the action built in, where a capturing lambda would not fit.
template <ItemAction action>
CommandResult item_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto node_id = call.args.u32("node_id");
    if (!node_id) return fail(node_id.error());
    auto expected_path = call.args.optional_string("expected_path");
    if (!expected_path) return fail(expected_path.error());
    return answer(action(call.state, call.platform, ItemRef{*scan_id, *node_id, *expected_path}));
}

// Works on the patterns alone and touches neither the state nor the platform, so it needs no scan
// to exist.
CommandResult check_exclusions_command(const Call& call) {
    auto patterns = call.args.strings("patterns");
    if (!patterns) return fail(patterns.error());
    return answer(exclusions_answer(*patterns));
}

CommandResult list_volumes_command(const Call& call) { return answer(list_volumes_json(call.platform)); }

CommandResult trash_items_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    // The entire list is converted before trash_items is called. A malformed entry at the end
    // therefore fails the call before any of the earlier items has been handed over.
    auto items = trash_requests(call.args, "items");
    if (!items) return fail(items.error());
    return answer(trash_items(call.state, call.platform, *scan_id, *items));
}

// Takes no `scan_id`: the trash ids alone are passed on, so the call is not tied to a scan by its
// arguments.
CommandResult restore_items_command(const Call& call) {
    auto ids = trash_ids(call.args, "trash_ids");
    if (!ids) return fail(ids.error());
    return answer(restore_items(call.state, call.platform, *ids));
}

// Saved scans and comparisons (backend/saved_scans, backend/compare).

CommandResult list_saved_scans_command(const Call& call) { return answer(list_saved_scans(call.state)); }

CommandResult open_saved_scan_command(const Call& call) {
    auto saved_id = call.args.string("saved_id");
    if (!saved_id) return fail(saved_id.error());
    // The channel is optional: without one the caller follows the read through its status.
    std::shared_ptr<Channel> channel;
    // Leaving the channel out is fine, but once a value is found it gets the full check. A value
    // the host cannot resolve fails the call instead of quietly running without progress.
    if (call.args.optional("progress_channel")) {
        auto resolved = channel_argument(call, "progress_channel");
        if (!resolved) return fail(resolved.error());
        channel = std::move(*resolved);
    }
    // `channel` is still null here when the argument was left out, so ChannelEvents can be
    // constructed around a null pointer on this path and on no other in these handlers.
    auto scan_id = open_saved_scan(call.state, *saved_id, std::make_unique<ChannelEvents>(std::move(channel)));
    if (!scan_id) return answer(std::unexpected(scan_id.error()));
    return answer(scan_id_result(*scan_id));
}

CommandResult forget_saved_scan_command(const Call& call) {
    auto saved_id = call.args.string("saved_id");
    if (!saved_id) return fail(saved_id.error());
    return answer(forget_saved_scan(call.state, *saved_id));
}

// Both ids are required, in contrast to get_children and get_top_items, where leaving out the base
// scan selects the plain query.
CommandResult compare_scans_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto base_scan_id = call.args.string("base_scan_id");
    if (!base_scan_id) return fail(base_scan_id.error());
    return answer(compare_scans(call.state, *scan_id, *base_scan_id));
}

CommandResult get_removed_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto base_scan_id = call.args.string("base_scan_id");
    if (!base_scan_id) return fail(base_scan_id.error());
    auto node_id = call.args.u32("node_id");
    if (!node_id) return fail(node_id.error());
    auto offset = call.args.u64("offset");
    if (!offset) return fail(offset.error());
    auto limit = call.args.u64("limit");
    if (!limit) return fail(limit.error());
    return answer(get_removed(call.state, *scan_id, *base_scan_id, *node_id, *offset, *limit));
}

CommandResult get_top_changes_command(const Call& call) {
    auto scan_id = call.args.string("scan_id");
    if (!scan_id) return fail(scan_id.error());
    auto base_scan_id = call.args.string("base_scan_id");
    if (!base_scan_id) return fail(base_scan_id.error());
    auto kind = call.args.string("kind");
    if (!kind) return fail(kind.error());
    // The kind is checked before `limit` is read, which keeps the reporting order:
    // {"kind":"up","limit":-1} with valid ids fails on `kind`. The rejected text is echoed through
    // lossy_utf8 because a JSON string may hold an escaped lone surrogate, which does not decode
    // to valid UTF-8.
    if (*kind != "grew" && *kind != "shrank")
        return fail(call.args.invalid("kind", "unknown variant `" + lossy_utf8(*kind) + "`, expected `grew` or `shrank`"));
    auto limit = call.args.u64("limit");
    if (!limit) return fail(limit.error());
    // The check above left two possible values, so whatever is not `grew` is `shrank`. A further
    // variant would have to be added in both places.
    const ChangeDirection direction = *kind == "grew" ? ChangeDirection::grew : ChangeDirection::shrank;
    return answer(get_top_changes(call.state, *scan_id, *base_scan_id, direction, *limit));
}

using Handler = CommandResult (*)(const Call&);

// The command names callers may use, each with its handler. The size is written out and must
// follow the number of rows: one row too many does not compile, while one too few leaves an entry
// with an empty name and a null handler.
constexpr std::array<std::pair<std::string_view, Handler>, 27> handlers{{
    {"start_scan", start_scan_command},
    {"cancel_scan", cancel_scan_command},
    {"get_scan_summary", get_scan_summary_command},
    {"get_children", get_children_command},
    {"get_top_items", get_top_items_command},
    {"get_extension_breakdown", get_extension_breakdown_command},
    {"reveal_item", item_command<reveal_item>},
    {"open_item", item_command<open_item>},
    {"trash_item", item_command<trash_item>},
    {"list_volumes", list_volumes_command},
    {"release_scan", release_scan_command},
    {"refresh_folder", refresh_folder_command},
    {"get_errors", get_errors_command},
    {"get_node_path", get_node_path_command},
    {"get_treemap", get_treemap_command},
    {"open_scan_file", open_scan_file_command},
    {"export_scan", export_scan_command},
    {"find_nodes", find_nodes_command},
    {"trash_items", trash_items_command},
    {"restore_items", restore_items_command},
    {"check_exclusions", check_exclusions_command},
    {"list_saved_scans", list_saved_scans_command},
    {"open_saved_scan", open_saved_scan_command},
    {"forget_saved_scan", forget_saved_scan_command},
    {"compare_scans", compare_scans_command},
    {"get_removed", get_removed_command},
    {"get_top_changes", get_top_changes_command},
}};

// A linear search comparing names byte for byte, so case and blanks count: `Get_children` finds
// nothing. Null means there is no such command, and dispatch must test for it before calling.
Handler find_handler(std::string_view command) {
    const auto found = std::ranges::find(handlers, command, &std::pair<std::string_view, Handler>::first);
    return found == handlers.end() ? nullptr : found->second;
}

}  // namespace

// Both pointers are shared with the creator and must not be null, since dispatch dereferences them
// without a test.
Dispatcher::Dispatcher(std::shared_ptr<AppState> state, std::shared_ptr<Platform> platform)
    : state_(std::move(state)), platform_(std::move(platform)) {}

// The checks run in a fixed order: command name, JSON syntax, object at the top level, then the
// handler's own arguments. An unknown command is thus reported as such even when its argument text
// is broken.
CommandResult Dispatcher::dispatch(std::string_view command, std::string_view args_json,
                                   const ChannelResolver& channels) const {
    const Handler handler = find_handler(command);
    if (!handler) return fail("Command " + lossy_utf8(command) + " not found");

    // Declared here so that the parsed values outlive the handler, which works on them through
    // Arguments. Parsing covers the whole text, so anything but whitespace after the object is an
    // error, and the encoding flag rejects raw bytes that are not UTF-8.
    rapidjson::Document document;
    // Iterative parsing: a deeply nested argument cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(args_json.data(),
                                                                                         args_json.size());
    // Common start of the two failures below, which concern the argument text as a whole; those
    // about a single key get their wording from Arguments.
    const std::string context = "invalid args for command `" + lossy_utf8(command) + "`: ";
    if (document.HasParseError())
        return fail(context + rapidjson::GetParseError_En(document.GetParseError()) + " (at byte " +
                    std::to_string(document.GetErrorOffset()) + ")");
    if (!document.IsObject())
        return fail(context + "invalid type: " + json::describe_unexpected(document) + ", expected a map");

    const Arguments args(command, document);
    // A fault inside a command (no memory, no thread left) answers internal instead of ending the
    // program; a registry lock held at that moment has poisoned itself on the way out.
    try {
        CommandResult result = handler(Call{*state_, *platform_, channels, args});
        // The limit is inclusive and applies to the body whatever its kind. It is measured after
        // the handler has finished, so what the command did has already happened when the body is
        // replaced by the too_large error.
        if (result.body.size() <= state_->max_answer_bytes) return result;
        return answer(std::unexpected(AppError{
            AppError::Kind::too_large, "the answer to " + lossy_utf8(command) + " would be " + std::to_string(result.body.size()) +
                                           " bytes, more than the " + std::to_string(state_->max_answer_bytes) +
                                           " an answer may hold; ask for fewer items"}));
    } catch (const std::exception& error) {
        // The exception's own text is kept after the prefix: a runtime_error("disk") would give
        // `internal error: disk`. The handler below covers thrown objects that are not
        // std::exception and so have no text to add.
        return answer(std::unexpected(AppError{AppError::Kind::internal, "internal error: " + std::string(error.what())}));
    } catch (...) {
        return answer(std::unexpected(AppError{AppError::Kind::internal, "internal error"}));
    }
}

}  // namespace corvane::desktop
