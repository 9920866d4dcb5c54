#pragma once
// The embedded engine's supplier sales stand-ins read each branch's statistics
// of a period and each supplier's items once while a scope lives, and answer
// the calls that follow from what they read. Only for a caller that writes
// neither the daily statistics nor the stock masters while the scope lives.
// A server runs its own procedures: there the scope does nothing.
namespace qnl {

class SupplierSalesScope {
public:
    SupplierSalesScope();
    ~SupplierSalesScope();
    SupplierSalesScope(const SupplierSalesScope&) = delete;
    SupplierSalesScope& operator=(const SupplierSalesScope&) = delete;
};

} // namespace qnl
