// Every client module the soak devices use, from one place, so that a move
// of the client's files is repointed here alone.
export { createApiClient, ApiError } from '../../assets/web/peer-router.js';
export { newKey } from '../../assets/rules/core.js';
export { orderRecord, menuItemRecord, isAvailable, cancellableStatus } from '../../assets/rules/records.js';
export { staffOrderBody } from '../../assets/rules/counter.js';
export { kioskItems } from '../../assets/rules/self-order.js';
export { chosenOptions, addOptionLine } from '../../assets/rules/options.js';
export { kitchenActionRequest, kitchenActions } from '../../assets/rules/kds.js';
export {
  orderDue, adjustmentBody, voidLinesBody, voidPaymentBody, refundBody, refundable, canRefund, canVoidPayment,
} from '../../assets/rules/invoicing.js';
export { shiftRequest } from '../../assets/rules/daily-report.js';
export { outletDate } from '../../assets/rules/scope.js';
export { providerSettingsBody } from '../../assets/rules/aggregators.js';
