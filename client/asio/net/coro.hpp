// Asio's coroutine support, usable from headers that only declare coroutines.
#pragma once

// Asio 1.74's awaitable header uses std::exchange without including <utility> itself.
#include <utility>

// Asio 1.74 turns C++20 coroutines on only under GCC; clang (14 and later) has them too.
#if defined(__clang__) && !defined(BOOST_ASIO_HAS_CO_AWAIT)
#define BOOST_ASIO_HAS_CO_AWAIT 1
#define BOOST_ASIO_HAS_STD_COROUTINE 1
#endif

#include <boost/asio/awaitable.hpp>
