// The area modules of the staff app. Each registers its views, panels and
// hooks with the frame when imported; one line per area.
import './settings.js';
import './workspace.js';
import './kitchen.js';
import './counter.js';
import './option-groups.js';
import './orders.js';
import './floor.js';
import './guest.js';
import './service-points.js';
