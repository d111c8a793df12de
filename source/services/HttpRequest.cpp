/*
 * Wraps one JUCE web stream at a time behind open, read and close, and lets another thread cancel
 * it. open rejects non-HTTP addresses or a missing libcurl, builds the stream without redirects
 * and publishes it under streamLock. It then starts a Deadline thread that aborts the stream once
 * the request limit passes. cancel sets a flag that stays set and aborts the current stream; open
 * checks the flag both before and after publishing, so a cancel that races open still stops it.
 */
#include "services/HttpRequest.h"

namespace vesk
{
namespace
{
// The framework loads libcurl lazily and crashes when it is missing; ask first.
bool networkLibraryPresent()
{
    // Computed once, on the first call; each candidate library name is tried in turn.
    static const bool present = []
    {
        for (auto* name : {"libcurl.so", "libcurl.so.4", "libcurl.so.3"})
        {
            juce::DynamicLibrary library;
            if (library.open (name))
                return true;
        }
        return false;
    }();
    return present;
}

bool isWebAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://");
}
} // namespace

// Aborts the request when its time is up; the stream's own time-outs do not bound a slow trickle of data.
class HttpRequest::Deadline : private juce::Thread
{
public:
    Deadline (HttpRequest& owner, int limitMs)
        : juce::Thread ("brennik-request-limit")
        , request (owner)
        , limit (limitMs)
    {
        startThread();
    }

    ~Deadline() override
    {
        // Signalling first lets run return at once instead of waiting out the limit.
        done.signal();
        stopThread (-1);
    }

private:
    void run() override
    {
        // wait returns false only on time-out; a signal from the destructor means the request
        // ended in time.
        if (!done.wait (limit))
            request.abortStream();
    }

    HttpRequest& request;
    const int limit;
    juce::WaitableEvent done;
};

HttpRequest::HttpRequest() = default;

HttpRequest::~HttpRequest()
{
    close();
}

bool HttpRequest::open (const juce::String& address, const ServiceEndpoints& limits, const juce::String& extraHeaders,
                        const juce::String& postBody)
{
    // Reusing a request drops the previous stream and deadline first. Status 0 and length -1 mean
    // no answer yet.
    close();
    statusCode = 0;
    totalLength = -1;

    if (cancelled.load() || !isWebAddress (address) || !networkLibraryPresent())
        return false;

    auto url = juce::URL::createWithoutParsing (address);
    const bool post = postBody.isNotEmpty();
    if (post)
        url = url.withPOSTData (postBody);

    auto newStream = std::make_unique<juce::WebInputStream> (url, post);
    // Limits are kept at least 1 ms. With no redirects followed, a redirect reply is returned as
    // it is.
    newStream->withConnectionTimeout (juce::jmax (1, limits.connectTimeoutMs)).withNumRedirectsToFollow (0);
    if (extraHeaders.isNotEmpty())
        newStream->withExtraHeaders (extraHeaders);

    {
        const juce::ScopedLock sl (streamLock);
        // Checked again under the lock. A cancel that set the flag before this point is seen here,
        // and one that comes later finds the published stream and aborts it.
        if (cancelled.load())
            return false;
        stream = std::move (newStream);
    }

    // Started only after the stream is published, so abortStream can reach it; the deadline covers
    // the connect and every read until close.
    deadline = std::make_unique<Deadline> (*this, juce::jmax (1, limits.requestLimitMs));

    if (!stream->connect (nullptr) || stream->isError() || cancelled.load())
    {
        close();
        return false;
    }

    statusCode = stream->getStatusCode();
    totalLength = stream->getTotalLength();
    // Succeeds only with a positive HTTP status; statusCode and totalLength stay readable
    // afterwards.
    return statusCode > 0;
}

int HttpRequest::read (void* dest, int maxBytes)
{
    if (stream == nullptr)
        return -1;

    const auto n = stream->read (dest, maxBytes);
    if (n > 0)
        return n;

    // 0 means end of data, -1 means no stream or an error.
    return stream->isError() ? -1 : 0;
}

bool HttpRequest::readAll (juce::MemoryBlock& body, size_t maxBytes)
{
    body.reset();
    char buffer[8192];
    for (;;)
    {
        const auto n = read (buffer, (int)sizeof (buffer));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // Stops with false once the total would exceed maxBytes, keeping what was appended so far.
        if (body.getSize() + (size_t)n > maxBytes)
            return false;
        body.append (buffer, (size_t)n);
    }
}

void HttpRequest::close()
{
    // Destroying the deadline joins its thread first, so it cannot abort a stream that is being
    // destroyed.
    deadline.reset();

    std::unique_ptr<juce::WebInputStream> old;
    {
        const juce::ScopedLock sl (streamLock);
        // The stream is destroyed when old leaves scope, after the lock is released, so
        // abortStream callers never wait on its teardown.
        old = std::move (stream);
    }
}

void HttpRequest::cancel()
{
    // The flag is set before the abort so an open running now, or a later one, fails.
    cancelled.store (true);
    abortStream();
}

void HttpRequest::abortStream()
{
    const juce::ScopedLock sl (streamLock);
    if (stream != nullptr)
        stream->cancel();
}
} // namespace vesk
