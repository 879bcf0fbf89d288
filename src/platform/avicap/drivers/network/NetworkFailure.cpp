// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkFailure.h"

#include "platform/avicap/drivers/network/NetworkUrl.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace avicap {

// Turns a libav error code and the camera's URL into one sentence that names the host and port,
// for the opening and reading code to pass on as the text of its failures. The certificate case is
// tested ahead of the switch because it depends on the URL's scheme as well as on the code. What
// neither of them knows ends in libav's own description of the code.
std::string networkFailure(int errorCode, const NetworkUrl& url)
{
    const std::string where = url.hostPort();
    // What FFmpeg's TLS gives for a certificate it does not trust, and for a failed handshake.
    if (url.secure() && errorCode == AVERROR(EIO))
        return "the certificate of the camera at " + where +
               " cannot be verified, or its TLS connection failed (a camera with a self-signed "
               "certificate: accept it in the camera's settings)";
    // AVERROR makes an errno value negative, so the labels have to be written with it: a bare
    // ECONNREFUSED would not match. EIO from a connection without TLS has no case here and goes to
    // the default.
    switch (errorCode) {
    case AVERROR_HTTP_UNAUTHORIZED:
        // The same 401 has two meanings: with a password in the URL the camera turned it down,
        // without one it wants to be given one.
        return url.hasPassword()
                   ? "the camera at " + where + " does not take the user name and password (401)"
                   : "the camera at " + where + " asks for a password (401)";
    case AVERROR_HTTP_FORBIDDEN:
        return "the camera at " + where + " refuses access to this address (403)";
    case AVERROR_HTTP_NOT_FOUND:
        return "the camera at " + where + " has nothing at this address (404)";
    case AVERROR_HTTP_BAD_REQUEST:
        return "the camera at " + where + " does not understand the request (400)";
    case AVERROR_HTTP_OTHER_4XX:
        return "the camera at " + where + " refuses the request (4xx)";
    case AVERROR_HTTP_SERVER_ERROR:
        return "the camera at " + where + " has a fault of its own (5xx)";
    case AVERROR(ECONNREFUSED):
        return where + " refuses the connection (is the camera on, is this its port?)";
    case AVERROR(EHOSTUNREACH):
    case AVERROR(ENETUNREACH):
        return where + " cannot be reached on the network";
    case AVERROR(ETIMEDOUT):
        return "no answer from " + where;
    case AVERROR(ECONNRESET):
    case AVERROR(EPIPE):
        return "the camera at " + where + " cut the connection";
    case AVERROR_EOF:
        return "the camera at " + where + " ended the stream";
    case AVERROR_INVALIDDATA:
        return "the camera at " + where + " sent data that is no video stream";
    case AVERROR_PROTOCOL_NOT_FOUND:
        return "this FFmpeg cannot open " + url.scheme() + ":// URLs";
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
        return "the camera at " + where + " sends a format this FFmpeg cannot read";
    default:
        break;
    }
    // av_strerror writes a generic text even for a code it does not know, so its result needs no
    // test.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return "the camera at " + where + ": " + text;
}

} // namespace avicap
