-- The demo database: the login table and a little business data.
PRAGMA foreign_keys = ON;

CREATE TABLE users (
  userid VARCHAR(20) PRIMARY KEY,
  pwd VARCHAR(40) NOT NULL,
  username VARCHAR(40)
);
INSERT INTO users VALUES ('demo', 'demo', '示範使用者');

CREATE TABLE customers (
  custid VARCHAR(10) PRIMARY KEY,
  name VARCHAR(60) NOT NULL,
  contact VARCHAR(30),
  phone VARCHAR(20),
  city VARCHAR(20)
);
INSERT INTO customers VALUES ('C001', '台北貿易股份有限公司', '陳小明', '(02) 2345-6789', '台北');
INSERT INTO customers VALUES ('C002', '高雄茶行', '林美華', '(07) 321-4567', '高雄');
INSERT INTO customers VALUES ('C003', 'Harbour Foods Ltd.', 'Ann Lee', '+852 2123 4567', '香港');

CREATE TABLE products (
  prodid VARCHAR(10) PRIMARY KEY,
  name VARCHAR(60) NOT NULL,
  unit VARCHAR(10),
  price DECIMAL(12, 2) NOT NULL
);
INSERT INTO products VALUES ('P001', '烏龍茶 Oolong tea', '斤', 350.00);
INSERT INTO products VALUES ('P002', '高山茶 Mountain tea', '斤', 1200.00);
INSERT INTO products VALUES ('P003', '紅茶 Black tea', '包', 280.00);
INSERT INTO products VALUES ('P004', '茶具組 Tea set', '組', 2450.00);

CREATE TABLE orders (
  orderid INTEGER PRIMARY KEY,
  custid VARCHAR(10) NOT NULL REFERENCES customers (custid),
  orderdate DATE NOT NULL,
  memo VARCHAR(100)
);
INSERT INTO orders VALUES (1, 'C001', '2024-03-01', '月初訂貨');
INSERT INTO orders VALUES (2, 'C002', '2024-03-05', NULL);
INSERT INTO orders VALUES (3, 'C001', '2024-03-18', '急件');

CREATE TABLE orderlines (
  orderid INTEGER NOT NULL REFERENCES orders (orderid),
  line INTEGER NOT NULL,
  prodid VARCHAR(10) NOT NULL REFERENCES products (prodid),
  qty INTEGER NOT NULL,
  price DECIMAL(12, 2) NOT NULL,
  PRIMARY KEY (orderid, line)
);
INSERT INTO orderlines VALUES (1, 1, 'P001', 10, 350.00);
INSERT INTO orderlines VALUES (1, 2, 'P004', 2, 2450.00);
INSERT INTO orderlines VALUES (2, 1, 'P002', 5, 1200.00);
INSERT INTO orderlines VALUES (3, 1, 'P003', 20, 280.00);
INSERT INTO orderlines VALUES (3, 2, 'P001', 4, 350.00);

-- Key accounts: the inputs document's bound check box.
ALTER TABLE customers ADD COLUMN vip CHAR(1) NOT NULL DEFAULT 'N';
UPDATE customers SET vip = 'Y' WHERE custid = 'C001';

-- Customers read back from the fixed-position text file of textfiles.wml.
CREATE TABLE imported (
  custid VARCHAR(10) PRIMARY KEY,
  name VARCHAR(60),
  phone VARCHAR(20),
  city VARCHAR(20),
  orders INTEGER
);
