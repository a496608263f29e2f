/*
 * Makes one GET through the HTTP client and moves its outcome into the form the clients read. An
 * error excludes the body, and status 0 leaves it unset, so a body that is set, even an empty one,
 * came with an HTTP answer.
 */
#include "MediaMetadata/ServiceAnswer.hpp"

#include "Platform/HttpClient.hpp"

namespace orlen {

ServiceAnswer serviceGet(HttpClient& session, const std::string& url,
                         const std::vector<std::pair<std::string, std::string>>& headers, double limit) {
    HttpClient::Request request;
    request.url = url;
    request.headers = headers;
    request.totalLimit = limit;
    request.maxBody = HttpClient::jsonBodyCap;
    HttpClient::Response response = session.get(request);
    ServiceAnswer answer;
    answer.status = response.status;
    answer.timedOut = response.timedOut;
    answer.retryAfter = std::move(response.retryAfter);
    if (response.error)
        answer.error = std::move(response.error);
    else if (response.status != 0)
        answer.body = std::move(response.body);
    return answer;
}

}  // namespace orlen
