#pragma once

namespace review {

class ReviewScreen;

// The accept action of each queue, fired by its screen's accept button (see screens.cpp).
void acceptClient(ReviewScreen &screen);         // clients pending acceptance
void confirmContract(ReviewScreen &screen);      // contracts pending confirmation
void acceptService(ReviewScreen &screen);        // properties pending service
void storeAppraisal(ReviewScreen &screen);       // properties pending appraisal
void markContractReviewed(ReviewScreen &screen); // modified contracts

} // namespace review
