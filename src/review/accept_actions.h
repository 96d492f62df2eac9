#pragma once

namespace review {

class ReviewScreen;

// The accept action of each queue, fired by its screen's accept button (see screens.cpp).
void acceptShownClient(ReviewScreen &screen);         // clients pending acceptance
void confirmShownContract(ReviewScreen &screen);      // contracts pending confirmation
void acceptShownService(ReviewScreen &screen);        // properties pending service
void storeShownAppraisal(ReviewScreen &screen);       // properties pending appraisal
void markShownContractReviewed(ReviewScreen &screen); // modified contracts

} // namespace review
