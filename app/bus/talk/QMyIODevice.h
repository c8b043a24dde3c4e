#pragma once

#include <QIODevice>

// The sink of CAudioCollection's capture: hands every chunk written to it to a data callback.
class QMyIODevice : public QIODevice {
    Q_OBJECT
public:
    typedef void (*DataCallback)(const char* data, int length, void* user);

    explicit QMyIODevice(QObject* parent = nullptr);

    void SetCallback(DataCallback callback, void* user);

    bool open(OpenMode mode) override;
    void close() override;

protected:
    // Nothing is ever read from the sink.
    qint64 readData(char* data, qint64 maxLength) override;
    // Calls the callback when both it and its user are set; accepts the whole chunk in every case.
    qint64 writeData(const char* data, qint64 length) override;

private:
    DataCallback m_callback = nullptr;
    void* m_user = nullptr;
};
