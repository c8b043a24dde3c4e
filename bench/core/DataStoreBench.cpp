// The sign-in's load of groups and devices from data.xml (1,000 devices in 50 groups, passwords
// enciphered), side by side with TinyXML alone reading the same file; and 1,000 address look-ups
// in the store and in the document. A second file with 5,000 groups shows the cost of finding
// groups.
#include "AppPaths.h"
#include "DataCenter.h"
#include "PasswordCipher.h"
#include "XMLDeviceInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDevices = 1000;

std::string Address(int i) {
    return "10." + std::to_string(i / 65536) + '.' + std::to_string(i / 256 % 256) + '.' + std::to_string(i % 256);
}

int Port(int i) {
    return 37000 + i % 100;
}

// An installation whose system manager's data.xml holds `groups` groups (each a child of the one
// `depth` places before it, so chains `depth` deep hang from the root) and `devices` devices
// spread over them.
class Installation {
public:
    Installation(int groups, int depth, int devices) {
        QDir(m_root.path()).mkpath(QStringLiteral("bin"));
        QDir(m_root.path()).mkpath(QStringLiteral("User/admin"));
        TiXmlDocument doc;
        doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
        auto* global = new TiXmlElement("GlobalID");
        global->SetAttribute("ID", groups + devices);
        doc.LinkEndChild(global);
        auto* orgInfo = new TiXmlElement("OrgInfo");
        std::vector<TiXmlElement*> orgs;
        for (int i = 0; i < groups; ++i) {
            const int parent = i == 0 ? -1 : (depth == 1 || i % depth == 1 ? 0 : i - 1);
            auto* org = new TiXmlElement("Org");
            org->SetAttribute("ID", i);
            org->SetAttribute("OrgID", parent < 0 ? 0 : parent);
            org->SetAttribute("OrgName", ("Group " + std::to_string(i)).c_str());
            (parent < 0 ? orgInfo : orgs[size_t(parent)])->LinkEndChild(org);
            orgs.push_back(org);
        }
        auto* deviceInfo = new TiXmlElement("DeviceInfo");
        const std::string password = EncipherSecret(QStringLiteral("admin12345")).toStdString();
        for (int i = 0; i < devices; ++i) {
            auto* d = new TiXmlElement("Device");
            d->SetAttribute("ID", groups + i);
            d->SetAttribute("bIp", 0);
            d->SetAttribute("MAC", "");
            d->SetAttribute("DevName", ("Device " + std::to_string(i)).c_str());
            d->SetAttribute("Adress", Address(i).c_str());
            d->SetAttribute("Port", Port(i));
            d->SetAttribute("UserName", "admin");
            d->SetAttribute("PassWord", password.c_str());
            for (const char* count : {"TotalChannel", "DigitChannel", "AlarmChannel", "DevFac", "DevType"})
                d->SetAttribute(count, 0);
            d->SetAttribute("OrgID", i % groups);
            deviceInfo->LinkEndChild(d);
        }
        doc.LinkEndChild(deviceInfo);
        doc.LinkEndChild(orgInfo);
        doc.SaveFile(DataFile().toUtf8().constData());
        AppPaths::SetProgramFolder(m_root.filePath(QStringLiteral("bin")));
    }
    QString UserFolder() const { return m_root.filePath(QStringLiteral("User/admin")); }
    QString DataFile() const { return UserFolder() + QStringLiteral("/data.xml"); }

private:
    QTemporaryDir m_root;
};

Installation& Devices() {
    static Installation installation(50, 5, kDevices);
    return installation;
}

Installation& ManyGroups() {
    static Installation installation(5000, 100, kDevices);
    return installation;
}

DataCenter* SignIn(const Installation& installation) {
    DataCenter* store = DataCenter::GetInstance();
    store->SetCurrentUser(QStringLiteral("admin"), installation.UserFolder());
    store->LoadOrgs();
    store->LoadDevices();
    return store;
}

void SignInLoad(benchmark::State& state, Installation& installation) {
    for (auto _ : state) {
        DataCenter* store = SignIn(installation);
        benchmark::DoNotOptimize(store->GetDeviceIds().size());
        state.PauseTiming();
        DataCenter::ReleaseInstance();
        state.ResumeTiming();
    }
}

void BM_SignInLoad(benchmark::State& state) {
    SignInLoad(state, Devices());
}

void BM_SignInLoadManyGroups(benchmark::State& state) {
    SignInLoad(state, ManyGroups());
}

// TinyXML alone: parse the file and read every attribute of every element once.
void BM_TinyXmlAlone(benchmark::State& state) {
    const QByteArray path = Devices().DataFile().toUtf8();
    for (auto _ : state) {
        TiXmlDocument doc;
        doc.LoadFile(path.constData(), TIXML_ENCODING_UTF8);
        size_t attributes = 0;
        std::vector<const TiXmlElement*> pending;
        for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement())
            pending.push_back(e);
        while (!pending.empty()) {
            const TiXmlElement* e = pending.back();
            pending.pop_back();
            for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
                attributes += std::strlen(a->Value());
            for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
                pending.push_back(c);
        }
        benchmark::DoNotOptimize(attributes);
    }
}

// 1,000 look-ups by "address:port" in the signed-in store.
void BM_StoreAddressLookups(benchmark::State& state) {
    DataCenter* store = SignIn(Devices());
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kDevices; ++i) {
            const QString key = QStringLiteral("%1:%2").arg(QString::fromStdString(Address(i))).arg(Port(i));
            if (DEVICE_INFO* d = store->GetDeviceByAddress(key)) {
                ++found;
                DataCenter::ReleaseDevice(d);
            }
        }
        if (found != kDevices)
            state.SkipWithError("a device was not found");
    }
    DataCenter::ReleaseInstance();
}

// 1,000 look-ups by address and port in the document (the duplicate test of a new device).
void BM_DocumentAddressLookups(benchmark::State& state) {
    XMLDeviceInfo doc;
    doc.SetFullRecords(true);
    doc.LoadFile(Devices().DataFile().toUtf8());
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kDevices; ++i) {
            found += doc.DeviceAddressExists(Address(i).c_str(), Port(i)) ? 1 : 0;
        }
        if (found != kDevices)
            state.SkipWithError("a device was not found");
    }
}

} // namespace

BENCHMARK(BM_SignInLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInLoadManyGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAddressLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentAddressLookups)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
