// An unbounded queue between threads with exactly one sending end and one receiving end.
//
// Neither end ever blocks. Dropping an end closes it: a push to a queue whose receiver is gone is
// dropped silently (the value with it), and a receiver sees `closed()` once the sender is gone
// and every queued value has been taken. The receiver may register a waker, called (outside the
// lock) after every push and when the sender closes, so an asynchronous task can await the
// queue without polling.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace harrowfen_client::net {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::deque<T> items;
    bool sender_open = true;
    bool receiver_open = true;
    std::function<void()> waker;
};
}  // namespace detail

template <class T>
class ChannelSender {
public:
    ChannelSender() = default;
    explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    ChannelSender(ChannelSender&&) noexcept = default;
    ChannelSender& operator=(ChannelSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ChannelSender(const ChannelSender&) = delete;
    ChannelSender& operator=(const ChannelSender&) = delete;
    ~ChannelSender() { close(); }

    // Queues the value; false (and the value dropped) when the receiver is gone.
    bool push(T value) const {
        if (!state_) {
            return false;
        }
        std::function<void()> waker;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_open) {
                return false;
            }
            state_->items.push_back(std::move(value));
            waker = state_->waker;
        }
        if (waker) {
            waker();
        }
        return true;
    }

private:
    void close() {
        if (!state_) {
            return;
        }
        std::function<void()> waker;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_open = false;
            waker = state_->waker;
        }
        if (waker) {
            waker();
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
public:
    ChannelReceiver() = default;
    explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;
    ~ChannelReceiver() { close(); }

    // The oldest queued value, if any; never blocks.
    std::optional<T> try_pop() const {
        if (!state_) {
            return std::nullopt;
        }
        std::lock_guard lock(state_->mutex);
        if (state_->items.empty()) {
            return std::nullopt;
        }
        T value = std::move(state_->items.front());
        state_->items.pop_front();
        return value;
    }

    // True when a value is waiting or nothing more can ever arrive (an awaiting task then
    // either takes the value or learns the queue is finished).
    [[nodiscard]] bool ready() const {
        if (!state_) {
            return true;
        }
        std::lock_guard lock(state_->mutex);
        return !state_->items.empty() || !state_->sender_open;
    }

    // The sender is gone and nothing is left to take.
    [[nodiscard]] bool closed() const {
        if (!state_) {
            return true;
        }
        std::lock_guard lock(state_->mutex);
        return state_->items.empty() && !state_->sender_open;
    }

    // Called after every push and when the sender closes; runs on the pushing thread.
    void set_waker(const std::function<void()>& waker) const {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            state_->waker = waker;
        }
    }

private:
    void close() {
        if (!state_) {
            return;
        }
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_open = false;
            state_->items.clear();
            state_->waker = nullptr;
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace harrowfen_client::net
