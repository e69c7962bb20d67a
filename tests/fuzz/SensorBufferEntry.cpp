/*
 * Parses raw sensor bytes into a manager and checks its answers to time and range queries and the
 * order of its series. Parse returns a manager the caller owns, or null on refusal;
 * FuzzSensorBuffer holds it in a unique_ptr and returns false for null. A broken promise aborts
 * the process.
 */
#include "SensorBufferEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace Varnesk {

ActionDataManager* ActionDataParserAccess::Parse(const uint8_t* data, size_t size)
{
    // The parser takes a uint length, so a larger size would be cut down by the conversion.
    if (size > std::numeric_limits<uint>::max())
        return nullptr;
    // An exact-size heap copy: a read past the handed-over length lands outside it.
    std::unique_ptr<uchar[]> copy(new uchar[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    ActionDataManager* manager = new ActionDataManager;
    // Empty input goes in as a null pointer with length 0.
    if (!manager->ParseActionData(size ? copy.get() : nullptr, uint(size))) {
        delete manager;
        return nullptr;
    }
    // A second parse of one manager is refused and changes nothing.
    if (manager->ParseActionData(copy.get(), uint(size))) {
        fprintf(stderr, "a manager parsed twice\n");
        abort();
    }
    // The copy is freed on return, so later queries run with the input bytes gone.
    return manager;
}

} // namespace Varnesk

namespace {

void Fail(const char* what)
{
    fprintf(stderr, "sensor model: %s\n", what);
    abort();
}

} // namespace

bool FuzzSensorBuffer(const uint8_t* data, size_t size)
{
    std::unique_ptr<Varnesk::ActionDataManager> manager(Varnesk::ActionDataParserAccess::Parse(data, size));
    if (!manager)
        return false;
    const double last = manager->GetLastTimeStamp() / 1000.0;
    KVSkinLib::CamData values;
    // Times past the end must still be answered: with a last stamp of 2500, last is 2.5 and 3.5
    // must succeed. Only -1 and NaN must be refused, as NaN >= 0 is false.
    for (double seconds : {0.0, 0.001, last / 3, last / 2, last, last + 1, 5e9, -1.0, std::nan("")}) {
        const bool ok = manager->GetActionData(seconds, values);
        if (ok != (seconds >= 0))
            Fail("a time was answered wrongly");
    }
    KVSkinLib::CamDataStats stats;
    if (!manager->GetActionDataStats(0, last, stats) || manager->GetActionDataStats(last + 1, last, stats))
        Fail("a range was answered wrongly");
    // The result is ignored; the call only has to survive a range far wider than the data.
    manager->GetActionDataStats(-1, 1e12, stats);

    const QVector<const Varnesk::SensorData*>& all = manager->AllData();
    for (int i = 1; i < all.size(); ++i) {
        // Equal time stamps pass; only a step backwards fails.
        if (all[i - 1]->TimeStamp > all[i]->TimeStamp)
            Fail("AllData is not sorted");
    }
    const QVector<Varnesk::GpsSensorData>& gps = manager->GetGpsSensorData();
    for (int i = 1; i < gps.size(); ++i) {
        if (gps[i - 1].TimeStamp > gps[i].TimeStamp)
            Fail("the GNSS series runs backwards");
    }
    if (&manager->AllData() != &all)
        Fail("AllData was rebuilt");
    return true;
}
