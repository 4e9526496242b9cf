// A queue between threads with exactly one sending end and one receiving end.
//
// Neither end ever blocks. Dropping an end closes it: a push to a queue whose receiver is gone is
// dropped silently (the value with it), and a receiver sees `closed()` once the sender is gone
// and every queued value has been taken. The receiver may register a waker, called (outside the
// lock) after every push and when the sender closes, so an asynchronous task can await the
// queue without polling.
//
// A value may carry a weight (say, the bytes it stands for), and the queue a budget of weight.
// The queue takes every value whatever it weighs; the budget only tells the sender when to hold
// back its source: `over_budget()` once the weight waiting reaches it, and a relief callback
// when the receiver has taken enough to bring it back below.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace harrowfen_client::net {

namespace detail {
template <class T>
struct ChannelState {
    struct Item {
        T value;
        std::size_t weight = 0;
    };

    explicit ChannelState(std::size_t b) : budget(b) {}

    // Takes `weight` off what is waiting; returns the relief to call when that brings the
    // weight from the budget or above to below it.
    std::function<void()> unload(std::size_t weight) {
        const bool was_over = held >= budget;
        held -= weight;
        return was_over && held < budget ? relief : nullptr;
    }

    std::mutex mutex;
    std::deque<Item> items;
    std::size_t held = 0;  // the weight of the waiting items
    const std::size_t budget;
    bool sender_open = true;
    bool receiver_open = true;
    std::function<void()> waker;
    std::function<void()> relief;
};
}  // namespace detail

template <class T>
class ChannelSender {
public:
    ChannelSender() = default;
    explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state)
        : state_(std::move(state)) {}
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

    // Queues the value with its weight; false (and the value dropped) when the receiver is gone.
    bool push(T value, std::size_t weight = 0) const {
        if (!state_) {
            return false;
        }
        std::function<void()> waker;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_open) {
                return false;
            }
            state_->items.push_back({std::move(value), weight});
            state_->held += weight;
            waker = state_->waker;
        }
        if (waker) {
            waker();
        }
        return true;
    }

    // The weight waiting has reached the budget: the sender should hold back until relieved.
    [[nodiscard]] bool over_budget() const {
        if (!state_) {
            return false;
        }
        std::lock_guard lock(state_->mutex);
        return state_->held >= state_->budget;
    }

    // Called when a take brings the weight waiting from the budget or above to below it, and
    // when the receiver lets go while over it; runs on the receiving thread, outside the lock.
    void set_relief(const std::function<void()>& relief) const {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            state_->relief = relief;
        }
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
    explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state)
        : state_(std::move(state)) {}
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
        std::function<void()> relief;
        std::optional<T> value;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->items.empty()) {
                return std::nullopt;
            }
            auto& front = state_->items.front();
            value.emplace(std::move(front.value));
            relief = state_->unload(front.weight);
            state_->items.pop_front();
        }
        if (relief) {
            relief();
        }
        return value;
    }

    // Hands every value waiting, oldest first, to `each`; never blocks. The values are taken
    // all at once, so none pushed meanwhile joins them, and the sender is relieved once.
    template <class F>
    void take_all(F&& each) const {
        if (!state_) {
            return;
        }
        std::deque<typename detail::ChannelState<T>::Item> taken;
        std::function<void()> relief;
        {
            std::lock_guard lock(state_->mutex);
            taken.swap(state_->items);
            relief = state_->unload(state_->held);
        }
        if (relief) {
            relief();
        }
        for (auto& item : taken) {
            each(std::move(item.value));
        }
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
        std::function<void()> relief;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_open = false;
            relief = state_->unload(state_->held);
            state_->items.clear();
            state_->waker = nullptr;
        }
        if (relief) {
            relief();
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

// A queue whose senders hold back once the weight waiting reaches `budget`; with no budget,
// nothing ever holds back.
template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel(
    std::size_t budget = std::numeric_limits<std::size_t>::max()) {
    auto state = std::make_shared<detail::ChannelState<T>>(budget);
    return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace harrowfen_client::net
