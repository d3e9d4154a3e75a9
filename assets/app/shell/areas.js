// The area modules of the staff app. Each registers its views, panels and
// hooks with the frame when imported; one line per area.
import '../areas/settings/settings.js';
import '../areas/workspace/workspace.js';
import '../areas/kitchen/kitchen.js';
import '../areas/counter/counter.js';
import '../areas/option-groups/option-groups.js';
import '../areas/orders/orders.js';
import '../areas/floor/floor.js';
import '../areas/guest/guest.js';
import '../areas/service-points/service-points.js';
import '../areas/staff/staff.js';
import '../areas/billing/billing.js';
import '../areas/report/report.js';
import '../areas/inventory/inventory.js';
import '../areas/outlets/outlets.js';
import '../areas/insights/insights.js';
import '../areas/aggregators/aggregators.js';
