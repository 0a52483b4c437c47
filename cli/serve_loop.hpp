// `corvane-cli serve`: the command surface over lines of JSON.
//   in:  {"id":1,"cmd":"get_children","args":{…}}
//   out: {"id":1,"ok":<result>} | {"id":1,"error":<AppError>} | {"id":1,"fail":"<failure text>"}
// Messages posted on a "progress_channel" come out as {"channel":<its value>,"message":<event>}.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "backend/commands/dispatcher.hpp"

namespace corvane::cli {

// Takes whole lines from several threads; each line goes out in one piece.
class LineWriter {
public:
    virtual ~LineWriter() = default;
    // `line` without its end; false when it could not be written.
    virtual bool write_line(std::string_view line) = 0;
};

// Lines to a file descriptor, each with a single write under a lock.
class FdLineWriter final : public LineWriter {
public:
    explicit FdLineWriter(int fd) : fd_(fd) {}
    bool write_line(std::string_view line) override;

private:
    int fd_;
    std::mutex mutex_;
    std::string buffer_;
};

// The answer line for one input line. Channels named in it post onto `out`.
std::string answer_line(const desktop::Dispatcher& dispatcher, std::string_view line,
                        const std::shared_ptr<LineWriter>& out);

// Answers every line that `next_line` gives until it gives none.
void serve_lines(const desktop::Dispatcher& dispatcher, const std::function<std::optional<std::string>()>& next_line,
                 const std::shared_ptr<LineWriter>& out);

}  // namespace corvane::cli
