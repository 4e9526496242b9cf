// Double-buffered messages: a message is readable in the frame it was written and the next;
// each reader keeps its own cursor and sees every message once.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine::app {

template <class M>
class Messages {
public:
    void write(M message) { newer_.push_back(std::move(message)); }

    // Drops the older buffer; called once per frame in the First stage.
    void update() {
        older_start_ += older_.size();
        older_ = std::move(newer_);
        newer_.clear();
    }

    // Sequence numbers: messages are numbered from 0 in the order written.
    [[nodiscard]] std::uint64_t end_sequence() const {
        return older_start_ + older_.size() + newer_.size();
    }
    [[nodiscard]] std::uint64_t start_sequence() const { return older_start_; }
    [[nodiscard]] const M& at(std::uint64_t sequence) const {
        const std::uint64_t offset = sequence - older_start_;
        return offset < older_.size() ? older_[offset] : newer_[offset - older_.size()];
    }

private:
    std::vector<M> older_;
    std::vector<M> newer_;
    std::uint64_t older_start_ = 0;
};

// The messages a reader has not seen yet, from its cursor to the end, oldest first.
template <class M>
class MessageRange {
public:
    class iterator {
    public:
        iterator(const Messages<M>* m, std::uint64_t s) : messages_(m), sequence_(s) {}
        const M& operator*() const { return messages_->at(sequence_); }
        iterator& operator++() {
            ++sequence_;
            return *this;
        }
        bool operator==(const iterator& o) const { return sequence_ == o.sequence_; }

    private:
        const Messages<M>* messages_;
        std::uint64_t sequence_;
    };

    MessageRange() = default;
    MessageRange(const Messages<M>* m, std::uint64_t from, std::uint64_t to)
        : messages_(m), from_(from), to_(to) {}
    iterator begin() const { return iterator(messages_, from_); }
    iterator end() const { return iterator(messages_, to_); }
    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(to_ - from_); }
    [[nodiscard]] bool empty() const { return from_ == to_; }

private:
    const Messages<M>* messages_ = nullptr;
    std::uint64_t from_ = 0;
    std::uint64_t to_ = 0;
};

// The application-exit message: ends the main loop after the current frame.
struct AppExit {
    int code = 0;
};

}  // namespace engine::app
