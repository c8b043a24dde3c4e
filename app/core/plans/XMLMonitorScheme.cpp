/*
 * Reads monitor tasks and projects from an XML file into owned objects, corrects values the pages
 * cannot show, and writes the whole scheme back. LoadFile empties the scheme, hands the root to
 * Read and reports the outcome to m_guard, which SaveFile asks before it writes. Read settles each
 * task's window count first, then fills the windows, passing every stored channel entry through
 * BoundEntry. BoundChannels is a separate step, run after a load, because it needs the devices'
 * channel counts. Project items refer to tasks by id, so DeleteTask also removes the items that
 * name the deleted task.
 */
#include "XMLMonitorScheme.h"

#include "XmlAttributes.h"

#include <QDebug>

#include <tinyxml.h>

using namespace XmlAttributes;

namespace {

// The highest window number up to limit whose Window element holds a channel; 0 for none.
int HighestFilledWindow(const TiXmlElement* task, int limit) {
    int highest = 0;
    for (const TiXmlElement* w = task->FirstChildElement("Window"); w; w = w->NextSiblingElement("Window")) {
        int32_t wndNo = 0;
        // A Window element whose number cannot be read is passed over here; Read reports it when
        // it reaches that element.
        if (ReadInt(w, "wndNO", &wndNo) && wndNo > highest && wndNo <= limit && w->FirstChildElement("Channel"))
            highest = wndNo;
    }
    return highest;
}

// A window count from the file that is none of the layouts (only a hand-edited file has one): the
// smallest layout that holds the windows the file fills and, up to 16, the windows it names; when
// filled windows lie beyond the largest layout, the count that holds them, at most 64.
int32_t LayoutCount(int32_t windows, int highestFilled) {
    for (int layout : XMLTask::kLayouts)
        if (layout == windows)
            return windows;
    // Examples: 6 windows with none filled gives 6 and so layout 9; 100 windows with window 3 as
    // the highest filled is held to 16 and gives layout 16; a count of -2 gives 1.
    const int wanted = qMax(highestFilled, qBound(1, windows, 16));
    for (int layout : XMLTask::kLayouts)
        if (layout >= wanted)
            return layout;
    // Reached only when a filled window lies above 16. The count 20 with window 18 filled stays
    // 20, and 100 with window 40 filled becomes 64. The result still covers the filled windows,
    // since those were searched only up to the same limit.
    return qMin(windows, XMLTask::kMaxWindows);
}

// An entry's stream and stay as the page gives them: an unknown stream is the main one, a stay is held
// within the page's range. Each change is logged. v: id, no, subStream, timeSpan, presetPos.
void BoundEntry(int32_t task, int32_t wndNo, int32_t* v) {
    // Channel numbers are stored from 0 and logged from 1. The sum is made in 64 bits because the
    // file may hold the largest 32-bit value, which would overflow.
    const auto tell = [&](const char* what, int32_t from, int32_t to) {
        qWarning().noquote() << QStringLiteral("MonitorScheme.xml: task %1 window %2 device %3 channel %4: %5 %6 "
                                               "taken as %7")
                                    .arg(task)
                                    .arg(wndNo)
                                    .arg(v[0])
                                    .arg(qint64(v[1]) + 1)
                                    .arg(QLatin1String(what))
                                    .arg(from)
                                    .arg(to);
    };
    // 0 is the main stream too, as older files have it.
    if (v[2] != 0 && v[2] != XMLChannel::kMainStream && v[2] != XMLChannel::kSubStream) {
        tell("stream", v[2], XMLChannel::kMainStream);
        v[2] = XMLChannel::kMainStream;
    }
    // A stay of 5 becomes 10 and one of 100000 becomes 86399; a missing or negative value never
    // reaches a window as such, since Read requires the attribute and calls this first.
    const int32_t stay = qBound(XMLChannel::kShortestStay, v[3], XMLChannel::kLongestStay);
    if (stay != v[3]) {
        tell("stay time", v[3], stay);
        v[3] = stay;
    }
}

} // namespace

int XMLMonitorScheme::BoundChannels(const std::function<int(int32_t)>& channelsOf) {
    int dropped = 0;
    // Lives for one call, so an unknown device is logged once per call however many entries name
    // it.
    QList<int32_t> toldUnknown;
    for (const XMLTask* task : qAsConst(m_tasks)) {
        for (int slot = 0; slot < task->GetWindowCount() && slot < XMLTask::kMaxWindows; ++slot) {
            XMLWindow* window = task->GetWindow(slot);
            if (!window)
                continue;
            // The test returns true for an entry to drop. RemoveChannels deletes it and resets the
            // window's walk and cycle positions.
            dropped += window->RemoveChannels([&](const XMLChannel& c) {
                // Asked again for each entry, also when the device repeats, so the callback should
                // be cheap and give steady answers during the call.
                const int channels = channelsOf(c.deviceId);
                if (channels < 0) {
                    if (!toldUnknown.contains(c.deviceId)) {
                        toldUnknown.append(c.deviceId);
                        qWarning().noquote()
                            << QStringLiteral("MonitorScheme.xml: device %1 is not known here: its channels are "
                                              "shown as not available")
                                   .arg(c.deviceId);
                    }
                    return false;
                }
                // Channels count from 0: a device with 4 channels keeps entries 0 to 3 and loses 4
                // and -1. A known device with 0 channels loses all its entries.
                if (c.channelNo >= 0 && c.channelNo < channels)
                    return false;
                qWarning().noquote() << QStringLiteral("MonitorScheme.xml: task %1 window %2: channel %3 of device %4, "
                                                       "which has %5 channels, dropped")
                                            .arg(task->GetId())
                                            .arg(slot + 1)
                                            .arg(qint64(c.channelNo) + 1)
                                            .arg(c.deviceId)
                                            .arg(channels);
                return true;
            });
        }
    }
    return dropped;
}

XMLMonitorScheme::~XMLMonitorScheme() {
    ClearTasks();
    ClearProjects();
}

// Stores the text and passes the code through, so that a caller can fail in one return statement.
// A later success does not clear the text; LastError describes the latest failure, not the latest
// call.
int XMLMonitorScheme::Fail(const char* error, int code) {
    m_lastError = error;
    return code;
}

int XMLMonitorScheme::MissingAttribute(const char* name) {
    m_lastError = Bounded(QByteArray("Not Found Attribute=[") + name + "]", 1023);
    return -202;
}

int XMLMonitorScheme::LoadFile(const char* path) {
    if (!path || !*path)
        return Fail("Invalid Param", -101);
    // Clearing comes first so that entries of two files never mix, and it also sets the id counter
    // back to 0. From here on a failure leaves the new path in place with whatever was read, while
    // an invalid path leaves the old scheme untouched.
    ClearTasks();
    ClearProjects();
    m_path = path;
    TiXmlDocument doc;
    if (!XmlAttributes::LoadDocument(&doc, path)) {
        m_guard.NoteLoad(m_path, -102);
        return Fail("Load File Failed", -102);
    }
    const TiXmlElement* root = doc.FirstChildElement("MonitorScheme");
    const int result = root ? Read(root) : Fail("Not Found Root Node", -201);
    // The guard gets partial results too: a missing attribute deep in the file is noted as -202
    // although earlier tasks were kept.
    m_guard.NoteLoad(m_path, result);
    return result;
}

// Stops at the first required attribute it cannot read and returns without undoing anything. Tasks
// come before projects, so an error in a task means that no project is read.
int XMLMonitorScheme::Read(const TiXmlElement* root) {
    if (const TiXmlElement* tasks = root->FirstChildElement("Tasks")) {
        // Required once a Tasks element exists, because AddTask continues from this number.
        // Without a Tasks element the counter stays at the 0 that ClearTasks set.
        if (!ReadInt(tasks, "idCreator", &m_idCreator))
            return MissingAttribute("idCreator");
        for (const TiXmlElement* t = tasks->FirstChildElement("Task"); t; t = t->NextSiblingElement("Task")) {
            int32_t id = 0, windows = 0;
            QByteArray name;
            if (!ReadInt(t, "id", &id))
                return MissingAttribute("id");
            if (!ReadInt(t, "windows", &windows))
                return MissingAttribute("windows");
            if (!ReadText(t, "name", &name, 63))
                return MissingAttribute("name");
            // The count is outside input: the pages lay a task out with one of the layouts, and a
            // count above 64 would leave it with no windows. The windows the file names up to 64
            // keep their channels.
            const int named = qBound(0, windows, int(XMLTask::kMaxWindows));
            const int32_t count = LayoutCount(windows, HighestFilledWindow(t, named));
            if (count != windows)
                qWarning().noquote() << QStringLiteral("MonitorScheme.xml: task %1 \"%2\" names %3 windows, laid out "
                                                       "with %4")
                                            .arg(id)
                                            .arg(QString::fromUtf8(name))
                                            .arg(windows)
                                            .arg(count);
            // Built with 0 windows on purpose: SetWindowCount creates windows only from the old
            // count upward, so going from 0 to 4 fills slots 0 to 3. Passing the count here would
            // leave those slots empty.
            auto* task = new XMLTask(id, name, 0);
            // Appended before its windows are read, so an early return below leaves the task owned
            // by the scheme instead of leaking it.
            m_tasks.append(task);
            task->SetWindowCount(count);
            for (const TiXmlElement* w = t->FirstChildElement("Window"); w; w = w->NextSiblingElement("Window")) {
                int32_t wndNo = 0;
                if (!ReadInt(w, "wndNO", &wndNo))
                    return MissingAttribute("wndNO");
                // Window numbers start at 1 in the file and slots at 0, so number 0 becomes slot
                // -1 and yields null. Numbers above the file's own count are skipped even if the
                // layout has room: with 6 windows laid out as 9, window 8 stays empty. A number
                // that appears twice adds its channels to the same window.
                XMLWindow* window = wndNo <= named ? task->GetWindow(wndNo - 1) : nullptr;
                if (!window)
                    continue;
                for (const TiXmlElement* c = w->FirstChildElement("Channel"); c; c = c->NextSiblingElement("Channel")) {
                    // This order is shared by the v array, BoundEntry and the AddChannel call
                    // below; change them together.
                    static const char* const names[] = {"id", "no", "subStream", "timeSpan", "presetPos"};
                    int32_t v[5];
                    for (int i = 0; i < 5; ++i) {
                        if (!ReadInt(c, names[i], &v[i]))
                            return MissingAttribute(names[i]);
                    }
                    BoundEntry(id, wndNo, v);
                    window->AddChannel(v[0], v[1], v[2], v[3], v[4]);
                }
            }
        }
    }
    if (const TiXmlElement* projects = root->FirstChildElement("Projects")) {
        for (const TiXmlElement* p = projects->FirstChildElement("Project"); p; p = p->NextSiblingElement("Project")) {
            QByteArray name;
            if (!ReadText(p, "name", &name, 63))
                return MissingAttribute("name");
            XMLProject* project = new XMLProject(name);
            // Owned by the scheme before its items are read, for the same reason as the task
            // above.
            m_projects.append(project);
            for (const TiXmlElement* i = p->FirstChildElement("ITask"); i; i = i->NextSiblingElement("ITask")) {
                int32_t id = 0, begin = 0;
                if (!ReadInt(i, "id", &id))
                    return MissingAttribute("id");
                if (!ReadInt(i, "beginTime", &begin))
                    return MissingAttribute("beginTime");
                // The end time is optional and becomes 0 when absent, while id and beginTime are
                // required.
                project->AddItemTask(id, begin, IntOr0(i, "endTime"));
            }
        }
    }
    return 0;
}

int XMLMonitorScheme::SaveFile() {
    if (m_path.isEmpty())
        return Fail("Invalid Param", -101);
    // An empty scheme is not refused outright: the guard weighs the second argument against how
    // the load of this path ended.
    if (!m_guard.BeforeSave(m_path, !m_tasks.isEmpty() || !m_projects.isEmpty()))
        return Fail("Save File Failed", -102);
    auto* root = new TiXmlElement("MonitorScheme");
    if (!m_tasks.isEmpty()) {
        auto* tasks = new TiXmlElement("Tasks");
        SetInt(tasks, "idCreator", m_idCreator);
        for (const XMLTask* task : qAsConst(m_tasks)) {
            auto* t = new TiXmlElement("Task");
            SetInt(t, "id", task->GetId());
            // TinyXML copies the text, so the temporary array from GetName only has to last
            // through this call.
            t->SetAttribute("name", task->GetName().constData());
            SetInt(t, "windows", task->GetWindowCount());
            // Windows without channels are written as well. The second bound matches the number of
            // slots a task has.
            for (int slot = 0; slot < task->GetWindowCount() && slot < XMLTask::kMaxWindows; ++slot) {
                XMLWindow* window = task->GetWindow(slot);
                if (!window)
                    continue;
                auto* w = new TiXmlElement("Window");
                // Turns the slot back into the file's numbering from 1, undoing the subtraction
                // made in Read.
                SetInt(w, "wndNO", window->GetWndNo() + 1);
                // Moves the window's own walk cursor, so a save must not run inside another walk
                // over the same window. The project items below are walked the same way.
                for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel()) {
                    auto* e = new TiXmlElement("Channel");
                    SetInt(e, "id", c->deviceId);
                    SetInt(e, "no", c->channelNo);
                    SetInt(e, "subStream", c->subStream);
                    SetInt(e, "timeSpan", c->timeSpan);
                    SetInt(e, "presetPos", c->presetPos);
                    w->LinkEndChild(e);
                }
                t->LinkEndChild(w);
            }
            tasks->LinkEndChild(t);
        }
        root->LinkEndChild(tasks);
    }
    if (!m_projects.isEmpty()) {
        auto* projects = new TiXmlElement("Projects");
        for (XMLProject* project : qAsConst(m_projects)) {
            auto* p = new TiXmlElement("Project");
            p->SetAttribute("name", project->GetName().constData());
            for (XMLItemTask* item = project->GetFirstItemTask(); item; item = project->GetNextItemTask()) {
                auto* i = new TiXmlElement("ITask");
                SetInt(i, "id", item->taskId);
                SetUnsigned(i, "beginTime", item->beginTime);
                SetUnsigned(i, "endTime", item->endTime);
                p->LinkEndChild(i);
            }
            projects->LinkEndChild(p);
        }
        root->LinkEndChild(projects);
    }
    return SaveWithDeclaration(root, m_path) ? 0 : Fail("Save File Failed", -102);
}

// Takes ownership of the task and replaces its id: with the counter at 7 the task gets 8. Deleting
// a task does not lower the counter, so its id is not handed out again until ClearTasks resets it.
// Null returns -1 and uses up no id.
int XMLMonitorScheme::AddTask(XMLTask* task) {
    if (!task)
        return -1;
    task->SetId(++m_idCreator);
    m_tasks.append(task);
    return 0;
}

// Returns the first match in list order, which matters because ids read from a file are not
// checked for duplicates.
XMLTask* XMLMonitorScheme::FindTask(int32_t id) const {
    for (XMLTask* task : m_tasks) {
        if (task->GetId() == id)
            return task;
    }
    return nullptr;
}

// Compares bytes exactly, so case counts. Task names are cut to 63 bytes when set; a longer name
// passed here matches no task.
bool XMLMonitorScheme::TaskNameExists(const QByteArray& name) const {
    if (name.isEmpty())
        return false;
    for (const XMLTask* task : m_tasks) {
        if (task->GetName() == name)
            return true;
    }
    return false;
}

// Unlinks the task, then removes the project items that refer to it, then frees it, so no list or
// item still names it afterwards. Pointers to the task held by callers become invalid.
int XMLMonitorScheme::DeleteTask(int32_t id) {
    XMLTask* task = FindTask(id);
    if (!task)
        return -1;
    m_tasks.removeOne(task);
    for (XMLProject* project : qAsConst(m_projects))
        project->RemoveItemTasksOf(id);
    delete task;
    // Positions have shifted, so a walk under way starts over: the next GetNextTask returns the
    // first task. To delete while walking, collect the ids first.
    m_taskWalk = 0;
    return 0;
}

XMLTask* XMLMonitorScheme::GetFirstTask() {
    m_taskWalk = 0;
    return GetNextTask();
}

XMLTask* XMLMonitorScheme::GetNextTask() {
    return m_taskWalk < m_tasks.size() ? m_tasks[m_taskWalk++] : nullptr;
}

// Also restarts id numbering, so the next task added gets id 1. Projects are left alone, and their
// items may then refer to ids that no longer exist or are given out anew.
void XMLMonitorScheme::ClearTasks() {
    qDeleteAll(m_tasks);
    m_tasks.clear();
    m_taskWalk = 0;
    m_idCreator = 0;
}

int XMLMonitorScheme::RemoveDevice(int32_t deviceId) {
    int removed = 0;
    for (const XMLTask* task : qAsConst(m_tasks)) {
        // Visits all 64 slots whatever the window count is; GetWindow returns null for the empty
        // ones.
        for (int slot = 0; slot < XMLTask::kMaxWindows; ++slot) {
            if (XMLWindow* window = task->GetWindow(slot))
                removed += window->RemoveDevice(deviceId);
        }
    }
    return removed;
}

// Returns null for an empty name. Equal names are not checked for, and the returned project stays
// owned by the scheme.
XMLProject* XMLMonitorScheme::AddProject(const QByteArray& name) {
    if (name.isEmpty())
        return nullptr;
    auto* project = new XMLProject(name);
    m_projects.append(project);
    return project;
}

XMLProject* XMLMonitorScheme::GetFirstProject() {
    m_projectWalk = 0;
    return GetNextProject();
}

XMLProject* XMLMonitorScheme::GetNextProject() {
    return m_projectWalk < m_projects.size() ? m_projects[m_projectWalk++] : nullptr;
}

void XMLMonitorScheme::ClearProjects() {
    qDeleteAll(m_projects);
    m_projects.clear();
    m_projectWalk = 0;
}
