#include "vantor/EventTask.h"

#include "vantor/Connection.h"

namespace vantor {

EventTask::EventTask(EventType type, TaskToken& token) : token(&token), type(type) {}

EventTask::EventTask(EventType type, const sp<Connection>& connection) : connection(connection), type(type) {}

EventTask::EventTask(EventType type) : type(type) {}

EventTask::~EventTask() {
    second.clear();
    first.clear();
    connection.clear();
}

} // namespace vantor
