// Every client module the soak devices use, from one place, so that a move
// of the client's files is repointed here alone.
export { createApiClient, ApiError } from '../../assets/peer-router.js';
export { newKey } from '../../assets/core.js';
export { orderRecord, menuItemRecord, isAvailable, cancellableStatus } from '../../assets/records.js';
export { staffOrderBody, kioskItems } from '../../assets/counter.js';
export { chosenOptions, addOptionLine } from '../../assets/options.js';
export { kitchenActionRequest, kitchenActions } from '../../assets/kds.js';
export {
  orderDue, adjustmentBody, voidLinesBody, voidPaymentBody, refundBody, refundable, canRefund, canVoidPayment,
} from '../../assets/invoicing.js';
export { shiftRequest } from '../../assets/daily-report.js';
export { outletDate } from '../../assets/scope.js';
export { providerSettingsBody } from '../../assets/aggregators.js';
