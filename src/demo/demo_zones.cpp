// The passes that add schedules, window bindings and window facts.
#include "demo/demo_data.h"
#include "model/ovra_graph.h"

namespace ovra {

std::vector<GraphChange> DemoData::schedules(const OvraGraph&, Date, const Calendar&) { return {}; }
std::vector<GraphChange> DemoData::zoneTasks(const OvraGraph&, Date) { return {}; }
std::vector<GraphChange> DemoData::zoneFacts(const OvraGraph&, Date, const Calendar&) { return {}; }

}  // namespace ovra
