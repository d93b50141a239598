#pragma once
// Errors inside the download engine. A run never lets one escape to its caller: it ends in a job
// with status failed (error = the text) or canceled.
//   - DownloadError: a failure with its text as it is stored in a job's or part's "error";
//   - DownloadHttpError: an HTTP status that ends a request ("HTTP 404"), with the compacted URL;
//   - DownloadCanceled: the run's cancel token was seen set. It is its own type, never derived
//     from DownloadError, so handlers catch it first and pass it on untouched.
#include <QString>
#include <exception>
#include <string>

class DownloadError : public std::exception {
public:
    explicit DownloadError(QString text) : text_(std::move(text)), utf8_(text_.toStdString()) {}
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString text_;
    std::string utf8_;
};

class DownloadHttpError : public DownloadError {
public:
    DownloadHttpError(int status, QString text, QString compactUrl)
        : DownloadError(std::move(text)), status_(status), url_(std::move(compactUrl)) {}
    int status() const { return status_; }
    const QString& url() const { return url_; }

private:
    int status_;
    QString url_;
};

class DownloadCanceled : public std::exception {
public:
    const char* what() const noexcept override { return "DownloadCanceled"; }
};

// The text of any error as it goes into "error": a DownloadError's text, else what().
inline QString downloadErrorText(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const DownloadError*>(&e))
        return d->text();
    return QString::fromUtf8(e.what());
}
